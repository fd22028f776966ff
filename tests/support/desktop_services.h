// Quillvane tests: the private X display and print server of with-desktop-services.sh.
//
// Tests that need a real clipboard (read back by another X client), a real window manager
// (frames, stacking, focus: openbox) or a real printer run in a
// program made with qv_add_desktop_test() (DesktopServices.cmake). ctest then starts Xvfb and a
// private cupsd with a cups-pdf queue before them and stops both after them; the program's
// main (desktop_test_main.cpp) puts DISPLAY and CUPS_SERVER into its environment before the
// application object exists and uses the xcb platform when there is a display. A test asks
// for what it needs and skips, with the reason, when that is not there:
//
//     const auto& services = qv::test::desktop_services();
//     if (!services.has_printer()) GTEST_SKIP() << services.no_printer;
#pragma once

#include <string>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qv::test {

struct DesktopServices {
    std::string display;     // ":N" of the private Xvfb, empty when there is none
    std::string no_display;  // why there is no display
    std::string wm;          // the window manager on that display ("openbox"), empty when none
    std::string no_wm;       // why there is no window manager
    std::string cups_server; // the private cupsd's socket, empty when there is none
    std::string printer;     // its default queue (a cups-pdf printer)
    std::string pdf_dir;     // where that queue writes each job as a PDF file
    std::string page_log;    // the server's page log: one line per job, with its title
    std::string no_printer;  // why there is no print server

    bool has_display() const { return !display.empty(); }
    bool has_printer() const { return !cups_server.empty(); }
    bool has_wm() const { return !wm.empty(); }
};

// What with-desktop-services.sh started, read from $QV_DESKTOP_SERVICES/env once.
const DesktopServices& desktop_services();

// Puts DISPLAY and CUPS_SERVER of the services into the environment, and chooses the xcb
// platform when there is a display (offscreen otherwise). Called by the desktop test main
// before the application object is made.
void apply_desktop_services();

// Runs a program to its end (at most 20 s) while this process keeps serving its own window
// events: it may own the clipboard the program reads, so a blocking wait would starve the reader.
// Returns the program's standard output; exit_code is -1 when it did not end normally.
QByteArray run_serving_events(const QString& program, const QStringList& args, int* exit_code);

} // namespace qv::test
