// Quillvane bench: how long one folder level takes to appear, sorted, in the main window.
// Usage: bench_list_fill CATALOG FOLDER... (in the catalog directory). Opens the catalog and
// the folders as double clicks do, and times the last open: the fill, the sort and the
// list's layout and paint. Prints the time, the number of entries and whether they are in the
// list's order.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/application.h"
#include "browser/Unit1.h"
#include "browser/folder_level.h"
#include "formlib/sorted_list_box.h"

namespace {

bool open_item(const std::string& item) {
    const auto& items = Form1->ListBox1->items()->items();
    auto at = std::find(items.begin(), items.end(), item);
    if (at == items.end()) return false;
    Form1->ListBox1->select_row(int(at - items.begin()));
    Form1->ListBox1DblClick();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: bench_list_fill CATALOG [FOLDER...]\n", stderr);
        return 2;
    }
    qv::Application app(argc, argv);
    Form1 = new TForm1;
    Form1->resize(800, 600);
    Form1->show();
    QApplication::processEvents();
    for (int i = 1; i < argc - 1; ++i)
        if (!open_item(argv[i])) {
            std::fprintf(stderr, "bench_list_fill: no item '%s'\n", argv[i]);
            return 1;
        }
    Form1->ListBox1->select_row(0);
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    if (!open_item(argv[argc - 1])) {
        std::fprintf(stderr, "bench_list_fill: no item '%s'\n", argv[argc - 1]);
        return 1;
    }
    Form1->ListBox1->repaint(); // laid out and painted
    QApplication::processEvents();
    const qint64 ms = clock.elapsed();
    const auto& items = Form1->ListBox1->items()->items();
    const bool sorted =
        std::is_sorted(items.begin(), items.end(),
                       [](const auto& a, const auto& b) { return qv::list_item_less(a, b); });
    std::printf("level of %zu entries shown in %lld ms, %s\n", items.size(),
                static_cast<long long>(ms), sorted ? "sorted" : "NOT SORTED");
    delete Form1;
    return sorted ? 0 : 1;
}
