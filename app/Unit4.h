// Quillvane: the About window.
#pragma once

#include <QDialog>

class QPushButton;
class QTextEdit;

class TForm4 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm4(QWidget* parent = nullptr);

    QTextEdit* Memo1;     // the About text, read-only, centred lines
    QPushButton* Button1; // "&Ok"

  protected:
    void showEvent(QShowEvent* event) override;
};

extern TForm4* Form4;

namespace qv {
// The lines of the About text, in order.
QStringList about_text_lines();
} // namespace qv
