// Quillvane: the New Disk Name dialog, which renames a catalog file.
#include "browser/Unit5.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cerrno>
#include <cstring>

#include "browser/Unit1.h"
#include "browser/disk_name.h"
#include "catalog/catalog_file.h"
#include "formlib/form_scale.h"
#include "formlib/standard_error_box.h"
#include "formlib/window_frame.h"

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
    // The file name is the only record of which disk a catalog describes: a name that is not
    // UTF-8 is shown readably and comes back byte for byte where it is left as shown.
    Edit1->setText(qv::readable_file_name(Form1->selected_item()));
    Edit1->setFocus();
}

void TForm5::Button1Click() {
    // The dialog closes whatever happens, as the button's modal result says.
    accept();
    const std::string from = Form1->selected_item();
    const std::string to = qv::edited_file_name(from, Edit1->text());
    if (to == from) return; // the name left as it was: nothing to rename
    // A name that is taken already is refused rather than replaced, so no catalog is ever lost
    // by a rename; a rename that fails says so in the standard error box. The box is shown from
    // here: this handler runs inside Qt's button handling, which an exception must not unwind.
    if (!qv::rename_catalog_file(from, to)) {
        const int error = errno;
        qv::ShowStandardErrorBox(QStringLiteral("Cannot rename file %1 to %2: %3")
                                     .arg(qv::readable_file_name(from), qv::readable_file_name(to),
                                          QString::fromLocal8Bit(std::strerror(error))));
    }
}

void TForm5::Button2Click() {
    reject();
}

void TForm5::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    qv::send_frame_place(this);
    FormShow();
}

void TForm5::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
