// Quillvane: the Search dialog: asks for the search words and runs the search.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TForm6 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm6(QWidget* parent = nullptr);

    // Shows the dialog modally, as the main window's "&Search" does. While repeated names are
    // being marked (SearchBusy) or a search runs, it opens nothing and returns Rejected, so that
    // no search can remove rows from under the marking.
    int exec() override;

    void Button1Click(); // "&Ok": runs a whole search, then closes the dialog with OK
    void Button2Click(); // "&Cancel": closes the dialog; nothing is searched

    // Whether Button1Click is running a search now.
    bool searching() const { return searching_; }

    QLabel* Label1;       // "Enter one or more (space separated) words to search for:"
    QLineEdit* Edit1;     // the search words; keeps its text between searches
    QCheckBox* CheckBox1; // "&Hide Directories", checked at start
    QPushButton* Button1; // "&Ok", the default button
    QPushButton* Button2; // "&Cancel"

  protected:
    void showEvent(QShowEvent* event) override;
    // The dialog has no cancel button: Escape does not close it.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool searching_ = false;
};

extern TForm6* Form6;
