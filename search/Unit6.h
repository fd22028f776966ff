// Quillvane: the Search dialog (placeholder until the search module lands).
#pragma once
#include <QDialog>
class TForm6 : public QDialog {
    Q_OBJECT
public:
    explicit TForm6(QWidget* parent = nullptr);
};
extern TForm6* Form6;
