// Quillvane: the progress window shown during a scan.
#pragma once

#include <QWidget>

class QLabel;

class TForm3 : public QWidget {
    Q_OBJECT
  public:
    explicit TForm3(QWidget* parent = nullptr);

    QLabel* Label1; // the folder or archive being read; fixed width, long paths cut at the right
    QLabel* Label2; // "Datafile: <catalog file name>"
    QLabel* Label3; // "Serial: <serial number>"
};

extern TForm3* Form3;
