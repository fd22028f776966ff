// Quillvane: qvane's application object.
#include "app/application.h"

#include <exception>

#include "formlib/standard_error_box.h"

namespace qv {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        // Our messages are built from QString::toStdString() and file names, both UTF-8.
        ShowStandardErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowStandardErrorBox(QStringLiteral("Unknown error"));
    }
    // The handler's work is over and the user was told: the event was dealt with (as qvdrop's
    // application object answers).
    return true;
}

} // namespace qv
