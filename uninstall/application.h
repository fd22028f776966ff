// Quillvane: qvdrop's application object: its title, its message boxes and its standard error box.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <exception>

namespace qv {

class UninstallApplication : public QApplication {
  public:
    UninstallApplication(int& argc, char** argv);

    // The application title: the caption of the window and of the standard error box.
    static QString title() { return QStringLiteral("Quillvane V3.0 Uninstall by Halvgrim"); }

    // An exception that escapes an event handler ends up here and is shown in the standard
    // error box; the program goes on.
    bool notify(QObject* receiver, QEvent* event) override;

    // The standard error box: the exception's message followed by ".", the application title as
    // caption, the error icon.
    static void show_exception(const std::exception& error);
};

// Shows a modal message box with an OK button only and returns when it is dismissed.
//
// Test hook: with QVDROP_TEST_AUTOANSWER=1 in the environment the box still opens, prints its
// icon, buttons, title and text as one line to standard error and is answered at once, so that
// a test can run the program as it is and read what it reported.
void show_message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                      const QString& text);

} // namespace qv
