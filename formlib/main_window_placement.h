// Quillvane: FormPlacement, which keeps a window's size, position and show state across runs.
#pragma once

#include <QMargins>
#include <QObject>
#include <QString>
#include <memory>

class QSettings;
class QWidget;

namespace qv {

// Restores the placement record when the window is first shown, saves it when the window is
// closed (and, if nothing was saved since the restore, as it is destroyed), and keeps the
// window's outer size at 514 x 300 or more. A failing store is reported in the standard error
// box; a missing or unreadable record leaves the window where the system put it.
class FormPlacement : public QObject {
  public:
    FormPlacement(QWidget* form, const QString& program_name);
    ~FormPlacement() override;

    void restore();
    void save(bool while_destroying);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void apply_minimum_size();
    // The frame round the window on each side: as the window manager draws it, or Qt's view.
    QMargins frame() const;

    QWidget* form_;
    QString program_name_;
    bool restored_ = false;
    bool saved_since_restore_ = false;
    QMargins normal_frame_; // the frame round the window when it was last seen in normal state
};

// The program file's name without directory (and without an extension), which keys the main
// window's placement record.
QString program_file_name();

} // namespace qv
