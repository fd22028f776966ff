// Quillvane: qvane's application object.
#pragma once

#include <QApplication>

namespace qv {

// The application object. An exception that escapes an event handler ends up here and is shown
// in the standard error box; the event counts as handled and the program goes on.
class Application : public QApplication {
  public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace qv
