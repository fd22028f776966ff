// Quillvane: the application object: title, program name and the standard error box.
#pragma once

#include <QApplication>
#include <QString>

namespace qv {

// The application title: the task-bar caption and the caption of the standard error box.
inline constexpr const char* kApplicationTitle = "Quillvane V3.0";

// The application object. An exception that escapes an event handler ends up here and is shown
// in the standard error box; the program then goes on.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The standard error box: caption = the application title, text = message + ".", error icon.
void ShowStandardErrorBox(const QString& message);

// The program file's name without directory (and without an extension), which keys the main
// window's placement record.
QString program_file_name();

} // namespace qv
