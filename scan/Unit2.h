// Quillvane: the Add Disk dialog, which scans the chosen drive into a catalog.
#pragma once

#include <QComboBox>
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace qv {
// The drive picker: every drive with its letter, label or network name, mount point and an
// icon for its type. Reports the chosen drive as a lower-case letter.
class DriveComboBox : public QComboBox {
  public:
    explicit DriveComboBox(QWidget* parent = nullptr);
    // Reads the drive list again, keeping the chosen letter where it still exists.
    void refresh();
    // The chosen drive's letter in lower case, or 0 when the list is empty.
    char Drive() const;
    // Chooses the drive with that letter, if listed.
    void set_drive(char letter);
    // Opens the list as wide as its widest entry (within the screen): a long mount point is
    // shown whole, not cut off at the box's width.
    void showPopup() override;
};
} // namespace qv

class TForm2 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm2(QWidget* parent = nullptr);

    void Button1Click(); // "&Add": one scan
    void Button2Click(); // "&Done"

    bool scan_running() const { return scanning_; }

    QLabel* Label1;                    // "Select Drive:"
    qv::DriveComboBox* DriveComboBox1; // the drive to scan
    QCheckBox* CheckBox1;              // "Scan Archives (...)": read anew for every item
    QCheckBox* CheckBox2; // "&Look inside compressed archives": likewise; kept across runs
    QPushButton* Button1; // "&Add"
    QPushButton* Button2; // "&Done"

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    bool scanning_ = false;
    bool close_after_scan_ = false;
};

extern TForm2* Form2;
