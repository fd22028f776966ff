// Quillvane bench: how long the results window takes to open a hit's folder in the main window.
// Usage: bench_open_folder CATALOG PATH NAME (in the catalog directory). Puts the row NAME / PATH
// of CATALOG into the results window as a search does, makes it current, and times "&Open
// Folder": the walk to the folder, its fill and sort, the selection and the list's layout and
// paint. Prints the time, the folder depth and whether the hit's entry came out selected.
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <cstdio>
#include <string>

#include "app/application.h"
#include "app/forms.h"
#include "browser/Unit1.h"
#include "browser/folder_level.h"
#include "formlib/sorted_list_box.h"
#include "search/Unit7.h"
#include "search/matcher.h"
#include "search/results_model.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: bench_open_folder CATALOG PATH NAME\n", stderr);
        return 2;
    }
    const std::string catalog = argv[1], path = argv[2], name = argv[3];
    qv::Application app(argc, argv);
    qv::create_forms();
    Form1->resize(800, 600);
    Form1->show();
    qv::ResultsModel* rows = Form7->results();
    rows->begin_disk(qv::disk_text(catalog), catalog);
    rows->append(name, path);
    rows->set_sorted(true);
    Form7->show();
    Form7->ListView1->setCurrentIndex(rows->index(0, 0));
    QApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    Form7->OpenFolder1Click();
    Form1->ListBox1->repaint(); // laid out and painted
    QApplication::processEvents();
    const qint64 ms = clock.elapsed();
    const bool selected = Form1->selected_item() == name;
    std::printf("folder %zu levels down opened in %lld ms, %zu entries, %s\n",
                qv::browse_path_length(Form1->BrowsePath) - 1, static_cast<long long>(ms),
                static_cast<std::size_t>(Form1->ListBox1->count()),
                selected ? "entry selected" : "ENTRY NOT SELECTED");
    delete Form1;
    return selected ? 0 : 1;
}
