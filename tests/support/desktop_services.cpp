// Quillvane tests: the private X display and print server of with-desktop-services.sh.
#include "support/desktop_services.h"

#include <QProcess>

#include <QElapsedTimer>

#include <QApplication>

#include <cstdlib>
#include <fstream>

// Read by LeakSanitizer in the sanitizer build. Qt's D-Bus thread, which runs on a real
// display, still holds a read buffer of libdbus when the process ends: memory of the system's
// libraries, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace qv::test {

namespace {

DesktopServices read_services() {
    DesktopServices s;
    const char* dir = std::getenv("QV_DESKTOP_SERVICES");
    const std::string how = "run through ctest (fixture desktop_services) or under "
                            "tests/support/with-desktop-services.sh run";
    if (!dir || !*dir) {
        s.no_display = s.no_wm = s.no_printer = "no desktop services were started: " + how;
        return s;
    }
    std::ifstream env(std::string(dir) + "/env");
    if (!env) {
        s.no_display = s.no_wm = s.no_printer =
            "no desktop services in " + std::string(dir) + " (their start failed?): " + how;
        return s;
    }
    std::string line;
    while (std::getline(env, line)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "DISPLAY")
            s.display = value;
        else if (key == "QV_NO_DISPLAY")
            s.no_display = value;
        else if (key == "QV_WM")
            s.wm = value;
        else if (key == "QV_NO_WM")
            s.no_wm = value;
        else if (key == "CUPS_SERVER")
            s.cups_server = value;
        else if (key == "QV_PRINTER")
            s.printer = value;
        else if (key == "QV_PDF_DIR")
            s.pdf_dir = value;
        else if (key == "QV_PAGE_LOG")
            s.page_log = value;
        else if (key == "QV_NO_PRINTER")
            s.no_printer = value;
    }
    if (s.display.empty() && s.no_display.empty()) s.no_display = "no display was started";
    if (s.display.empty()) s.wm.clear();
    if (s.wm.empty() && s.no_wm.empty())
        s.no_wm = s.display.empty() ? s.no_display : "no window manager was started";
    if (s.cups_server.empty() && s.no_printer.empty()) s.no_printer = "no print server started";
    return s;
}

} // namespace

const DesktopServices& desktop_services() {
    static const DesktopServices services = read_services();
    return services;
}

void apply_desktop_services() {
    const DesktopServices& s = desktop_services();
    if (s.has_display()) {
        ::setenv("DISPLAY", s.display.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
        ::unsetenv("DISPLAY");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // Only the private server: never a print server of the machine.
    ::setenv("CUPS_SERVER", s.has_printer() ? s.cups_server.c_str() : "/nonexistent/cups.sock", 1);
    ::unsetenv("PRINTER");
    ::unsetenv("LPDEST");
}

// Runs a program to its end while this process keeps serving its window events (it owns the
// clipboard, so a blocking wait would starve the reader).
QByteArray run_serving_events(const QString& program, const QStringList& args, int* exit_code) {
    QProcess process;
    process.start(program, args);
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (process.state() != QProcess::NotRunning) process.kill();
    process.waitForFinished(2000);
    *exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

} // namespace qv::test
