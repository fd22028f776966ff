// Quillvane: qvdrop's one window, which runs the uninstall as soon as it becomes active.
#pragma once

#include <QWidget>

// The uninstaller's window: maximized, empty, captioned with the application title.
class TForm1 : public QWidget {
    Q_OBJECT
  public:
    explicit TForm1(QWidget* parent = nullptr);

    // The whole uninstall (activation event): reads the installation's settings, removes its
    // files and folders, reports the outcome, deletes the settings and closes the window. Runs
    // once; later activations do nothing.
    void FormActivate(QObject* Sender);

  protected:
    bool event(QEvent* event) override;

  private:
    bool activated_ = false;
};

extern TForm1* Form1;
