// Quillvane: qvdrop, the uninstaller of an installation of qvane.
#include "uninstall/Unit1.h"
#include "uninstall/application.h"

int main(int argc, char** argv) {
    qv::UninstallApplication app(argc, argv);
    try {
        TForm1 form;
        Form1 = &form;
        form.showMaximized();
        app.exec();
        Form1 = nullptr;
    } catch (const std::exception& error) {
        qv::UninstallApplication::show_exception(error);
    }
    return 0;
}
