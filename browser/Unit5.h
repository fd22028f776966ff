// Quillvane: the New Disk Name dialog, which renames a catalog file.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TForm5 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm5(QWidget* parent = nullptr);

    void FormShow();
    void Button1Click(); // "&Ok": renames
    void Button2Click(); // "&Cancel"

    QLabel* Label1;       // "Please enter new disk name:"
    QLineEdit* Edit1;     // the new name, starting as the current catalog file name
    QPushButton* Button1; // "&Ok"
    QPushButton* Button2; // "&Cancel"

  protected:
    void showEvent(QShowEvent* event) override;
    // Neither button is the default or the cancel button: Enter and Escape do not close it.
    void keyPressEvent(QKeyEvent* event) override;
};

extern TForm5* Form5;
