// Quillvane: the New Disk Name dialog, which renames a catalog file.
#include "browser/Unit5.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "browser/Unit1.h"
#include "catalog/catalog_file.h"
#include "formlib/form_scale.h"

TForm5* Form5 = nullptr;

TForm5::TForm5(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("New Disk Name"));
    setFixedSize(186, 111);

    Label1 = new QLabel(QStringLiteral("Please enter new disk name:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(16, 16);
    Edit1 = new QLineEdit(QStringLiteral("Edit1"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(16, 40, 153, 21);
    Button1 = new QPushButton(QStringLiteral("&Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(16, 72, 75, 25);
    Button1->setAutoDefault(false);
    Button2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(96, 72, 75, 25);
    Button2->setAutoDefault(false);

    connect(Button1, &QPushButton::clicked, this, &TForm5::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm5::Button2Click);
    qv::scale_form(this);
}

void TForm5::FormShow() {
    Edit1->setText(QString::fromUtf8(Form1->selected_item().c_str()));
    Edit1->setFocus();
}

void TForm5::Button1Click() {
    // The outcome is not reported; the refilled disk list shows what happened. A name that is
    // taken already is refused rather than replaced, so no catalog is ever lost by a rename.
    qv::rename_catalog_file(Form1->selected_item(), Edit1->text().toStdString());
    accept();
}

void TForm5::Button2Click() { reject(); }

void TForm5::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TForm5::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: event->accept(); return;
    default: QDialog::keyPressEvent(event);
    }
}
