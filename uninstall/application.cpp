// Quillvane: qvdrop's application object: its title, its message boxes and its standard error box.
#include "uninstall/application.h"

#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv {

UninstallApplication::UninstallApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool UninstallApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        show_exception(error);
    } catch (...) {
        show_exception(std::runtime_error("Unknown error"));
    }
    // The handler's work is over and the user was told: the event was dealt with (as qvane's
    // application object answers).
    return true;
}

void UninstallApplication::show_exception(const std::exception& error) {
    show_message_box(activeWindow(), QMessageBox::Critical, title(),
                     // Messages are built from QString::toStdString() and file names: UTF-8.
                     QString::fromUtf8(error.what()) + QLatin1Char('.'));
}

void show_message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                      const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    const char* hook = std::getenv("QVDROP_TEST_AUTOANSWER");
    if (hook && std::strcmp(hook, "1") == 0) {
        std::fprintf(stderr, "qvdrop-test-box\t%d\t%d\t%s\t%s\n", int(box.icon()),
                     int(box.standardButtons()), box.windowTitle().toUtf8().constData(),
                     box.text().toUtf8().constData());
        std::fflush(stderr);
        QTimer::singleShot(0, &box, &QDialog::accept);
    }
    box.exec();
}

} // namespace qv
