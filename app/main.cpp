// Quillvane: qvane start-up: the application object, the seven windows, the message loop.
#include <QIcon>
#include <exception>

#include "app/Unit4.h"
#include "app/application.h"
#include "browser/Unit1.h"
#include "browser/Unit5.h"
#include "scan/Unit2.h"
#include "scan/Unit3.h"
#include "search/Unit6.h"
#include "search/Unit7.h"

int main(int argc, char** argv) {
    qv::Application app(argc, argv);
    try {
        QApplication::setApplicationName(qv::program_file_name());
        // Docks and task bars match the windows to the menu entry and its icon.
        QGuiApplication::setDesktopFileName(QStringLiteral("org.example.quillvane"));
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("qvane")));
        // Created in this order, once; the first is the main window. Only it is shown.
        Form1 = new TForm1;
        Form2 = new TForm2(Form1);
        Form3 = new TForm3(Form1);
        Form4 = new TForm4(Form1);
        Form5 = new TForm5(Form1);
        Form6 = new TForm6(Form1);
        Form7 = new TForm7(Form1);
        Form1->show();
        QApplication::exec();
        delete Form1; // saves the placement if closing did not
    } catch (const std::exception& e) {
        qv::ShowStandardErrorBox(QString::fromUtf8(e.what()));
    }
    return 0;
}
