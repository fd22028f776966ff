// Quillvane: qvane start-up: the application object, the seven windows, the message loop.
#include <QIcon>
#include <exception>

#include "app/application.h"
#include "app/forms.h"
#include "browser/Unit1.h"
#include "formlib/main_window_placement.h"
#include "formlib/standard_error_box.h"
#include "platform/open_files.h"

int main(int argc, char** argv) {
    qv::raise_open_file_limit();
    qv::Application app(argc, argv);
    try {
        QApplication::setApplicationName(qv::program_file_name());
        // Docks and task bars match the windows to the menu entry and its icon.
        QGuiApplication::setDesktopFileName(QStringLiteral("org.example.quillvane"));
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("qvane")));
        // Only the main window is shown.
        qv::create_forms();
        Form1->show();
        QApplication::exec();
        delete Form1; // saves the placement if closing did not
    } catch (const std::exception& e) {
        qv::ShowStandardErrorBox(QString::fromUtf8(e.what()));
    }
    return 0;
}
