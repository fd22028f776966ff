// Quillvane: the About window.
#include "app/Unit4.h"

#include <QPushButton>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>

#include "formlib/form_scale.h"
#include "formlib/window_frame.h"

// Builds a dialog with a read-only, centred text box and one button, and fills the box from
// qv::about_text_lines. The constructor sets the text before formatting it and scales the form
// last, once both children have their geometry. Both children have the dialog as parent, so Qt
// deletes them with it. Form4 stays null until create_forms assigns it.
TForm4* Form4 = nullptr;

namespace qv {
QStringList about_text_lines() {
    // Each element becomes a paragraph of its own, so an empty string shows as a blank line.
    return {
        QString(),
        QStringLiteral("Home page: https://quillvane.example.org/"),
        QStringLiteral("E-mail: halvgrim@quillvane.example.org"),
        QStringLiteral("-----------------"),
        QString(),
        QStringLiteral(
            "directories and to search for files. The program can index removable medias such"),
        QStringLiteral(
            "as CD's, so that one don't have to insert all CD's to find a particular file."),
        QStringLiteral("-----------------"),
        QStringLiteral("Tips:"),
        QStringLiteral(
            "1. First add the disks that You wish to index (will also search archives like zip)."),
        QStringLiteral("2. Then browse the disks by doubleclicking on the disks and directories."),
        QStringLiteral("3. Get back to a parent directory by pressing parent."),
        QStringLiteral("4. Search for substrings in files, and see a list of results."),
        QStringLiteral("5. Rightclick on a filelist to see doublicates or to export the filelist"),
        QStringLiteral("-----------------"),
        QStringLiteral("Upgrade 1.0 or 2.0 or 2.1 -> 3.0:"),
        QStringLiteral(
            "Because of new support for filesizes You should (but don't have to) rescan disks."),
    };
}
} // namespace qv

TForm4::TForm4(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("About Quillvane"));
    resize(435, 320);
    setSizeGripEnabled(true);

    Memo1 = new QTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 8, 409, 233);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QTextEdit::WidgetWidth); // a line wider than the box wraps, centred
    Memo1->setPlainText(qv::about_text_lines().join(QLatin1Char('\n')));
    // Alignment belongs to the paragraph, not the box, so the text must already be there to be
    // selected; merging changes the alignment and keeps other block properties.
    QTextCursor all(Memo1->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    all.mergeBlockFormat(centred);

    Button1 = new QPushButton(QStringLiteral("&Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(176, 256, 75, 25);
    // Enter presses this button; accept hides the dialog without deleting it, so Form4 can be
    // shown again.
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    qv::scale_form(this);
}

// Runs on every show, not only the first, so the frame call is repeated each time.
void TForm4::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    qv::send_frame_place(this);
}
