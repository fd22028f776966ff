// Quillvane bench: how long a search takes to stand, sorted, in the results window, and the
// memory the window's list takes for it.
// Usage: bench_results_window [--dirs] [WORD...] (in the catalog directory, offscreen).
// Runs the Search dialog's Ok as a user would (the query typed into Edit1, "Hide Directories"
// checked unless --dirs), lets the list lay out and paint, and prints the time from the click
// until then, the number of rows, the hit text and the memory growth (now and at the peak) in
// times of the hit text. Then it checks that the list is in caption order.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/text.h"
#include "search/Unit6.h"
#include "search/Unit7.h"
#include "search/results_model.h"

namespace {

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM").
long status_kib(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::stol(line.substr(n + 1));
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bool dirs = false;
    QString query;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--dirs")) {
            dirs = true;
            continue;
        }
        if (!query.isEmpty()) query += ' ';
        query += QString::fromUtf8(argv[i]);
    }
    Form6 = new TForm6;
    Form7 = new TForm7;
    Form7->show();
    QCoreApplication::processEvents();
    const long rss_before = status_kib("VmRSS");

    Form6->Edit1->setText(query);
    Form6->CheckBox1->setChecked(!dirs);
    QElapsedTimer timer;
    timer.start();
    Form6->Button1Click();
    Form7->ListView1->viewport()->repaint();
    QCoreApplication::processEvents();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const long rss_after = status_kib("VmRSS"), peak = status_kib("VmHWM");

    const qv::ResultRows& rows = Form7->results()->rows();
    const double text_kib = static_cast<double>(rows.text_bytes()) / 1024.0;
    std::printf("%s\n", Form7->windowTitle().toUtf8().constData());
    std::printf("rows %zu, hit text %zu bytes, sorted list shown in %.3f s\n", rows.size(),
                rows.text_bytes(), seconds);
    std::printf("memory: %+ld KiB after the search (%.2f x hit text), peak %+ld KiB (%.2f x)\n",
                rss_after - rss_before, text_kib > 0 ? (rss_after - rss_before) / text_kib : 0.0,
                peak - rss_before, text_kib > 0 ? (peak - rss_before) / text_kib : 0.0);
    std::size_t out_of_order = 0;
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (qv::locale_compare(rows.name(i - 1), rows.name(i)) > 0) ++out_of_order;
    std::printf("caption order: %s\n", out_of_order ? "WRONG" : "yes");
    delete Form6;
    delete Form7;
    return out_of_order ? 1 : 0;
}
