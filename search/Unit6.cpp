// Quillvane: the Search dialog: asks for the search words and runs the search.
#include "search/Unit6.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "catalog/catalog_file.h"
#include "formlib/form_scale.h"
#include "formlib/window_frame.h"
#include "search/Unit7.h"
#include "search/matcher.h"
#include "search/parallel_search.h"
#include "search/results.h"
#include "search/results_model.h"

// Builds the modal search dialog and drives a whole search from its Ok handler. That handler
// empties the results window, makes it usable beside the dialog, then feeds it the hits of one
// catalog file after another, and sorts only when the last is done. The searching_ flag and
// qv::SearchBusy keep a search from starting inside another search or during a marking.
TForm6* Form6 = nullptr;

TForm6::TForm6(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("Search"));
    // Positions are in unscaled design units: Cancel ends at 256 + 75 = 331, which leaves the same
    // 16 at the right as the label has at the left.
    setFixedSize(347, 109);

    Label1 = new QLabel(QStringLiteral("Enter one or more (space separated) words to search for:"),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(16, 16);
    Edit1 = new QLineEdit(QStringLiteral("Enter search string(s)"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(16, 40, 313, 21);
    CheckBox1 = new QCheckBox(QStringLiteral("&Hide Directories"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(16, 76, 97, 17);
    CheckBox1->setChecked(true);
    Button1 = new QPushButton(QStringLiteral("&Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(176, 72, 75, 25);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(256, 72, 75, 25);

    // Tab runs in a ring: from the edit box, which showEvent focuses, to the check box, then Ok,
    // then Cancel.
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Edit1);
    setTabOrder(Edit1, CheckBox1);

    connect(Button1, &QPushButton::clicked, this, &TForm6::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm6::Button2Click);
    qv::scale_form(this); // the box then takes the width its caption needs
}

int TForm6::exec() {
    if (qv::SearchBusy || searching_) return QDialog::Rejected;
    return QDialog::exec();
}

void TForm6::Button1Click() {
    // The dialog stays responsive during a search: a second Ok then, or an Ok while repeated
    // names are being marked, is ignored.
    if (searching_ || qv::SearchBusy || !Form7) return;
    TForm7* results = Form7;
    searching_ = true;
    // The destructor undoes both steps on every way out, exceptions included; it runs after
    // accept(), so searching_ is still true while the dialog closes.
    struct Finish {
        TForm6& dialog;
        TForm7& results;
        ~Finish() {
            results.end_input_during_modal();
            dialog.searching_ = false;
        }
    } finish{*this, *results};

    results->setWindowTitle(QStringLiteral("Search results: Working..."));
    results->results()->clear();
    results->results()->set_sorted(false);
    results->take_input_during_modal(this);
    results->bring_to_front();

    const std::vector<std::string> catalogs = qv::find_catalog_files(".");
    if (!catalogs.empty()) {
        results->pump_step();
        {
            // The inner block destroys the parallel search before the rows are counted and sorted.
            qv::ParallelSearch ahead(catalogs);
            for (const std::string& name : catalogs)
                SearchCatalogFile(results, name, CheckBox1->isChecked(), &ahead);
        }
        const std::size_t n = results->results()->rows().size();
        results->setWindowTitle(QString::fromStdString(qv::search_count_caption(n)));
        results->results()->set_sorted(true);
    }
    accept();
}

void TForm6::Button2Click() {
    reject();
}

void TForm6::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    qv::send_frame_place(this);
    Edit1->setFocus();
    // The text of the last search is kept, so selecting it lets typing replace it.
    Edit1->selectAll();
}

void TForm6::keyPressEvent(QKeyEvent* event) {
    // QDialog's own handler would reject the dialog on Escape; other keys still reach it, so Enter
    // presses the default button.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
