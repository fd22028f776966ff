// Quillvane: the progress window shown during a scan.
#include "scan/Unit3.h"

#include <QLabel>

#include "formlib/form_scale.h"

// Builds the separate window whose three labels start with placeholder texts; during a scan the
// Add Disk dialog's progress sink fills them through Form3 and shows and hides the window.
TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Working on..."));
    move(200, 108);
    resize(435, 108);

    Label1 = new QLabel(QStringLiteral("Path..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // QLabel would otherwise guess the format, and a path containing something like "<b>" could be
    // rendered as markup.
    Label1->setTextFormat(Qt::PlainText);
    Label1->setGeometry(16, 16, 393, 17);
    Label2 = new QLabel(QStringLiteral("Drive: DRIVEC"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    Label2->move(16, 56);
    Label3 = new QLabel(QStringLiteral("Serial:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setTextFormat(Qt::PlainText);
    Label3->move(248, 56);
    qv::scale_form(this);
}
