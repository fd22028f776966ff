// Quillvane tests: the results window: its look, repeated names, the options and the exports.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "search/Unit6.h"
#include "search/Unit7.h"
#include "search/matcher.h"
#include "search/results.h"
#include "search/results_model.h"
#include "support/test_files.h"

using qv::test::ChangeDir;
using qv::test::TempDir;

namespace {

// Drives the results window directly, mostly with rows put in by hand instead of by a search. Each
// test gets new Form6 and Form7 globals and a temporary working directory, so files written under
// bare names land there. While duplicates are being marked, the window calls its pump step;
// test_pump counts these calls and runs this hook, through which a test acts in the middle of the
// work. qv::SearchBusy is shared by marking and searching and keeps one from starting inside the
// other. The export tests compare complete texts for each pair of options.
std::function<void()> g_during_pump;
int g_pumps = 0;
// The count goes up before the hook runs, so a hook that sees 50 is inside the fiftieth call. The
// hook is tested first because calling an empty std::function throws.
void test_pump() {
    ++g_pumps;
    if (g_during_pump) g_during_pump();
}

// Holds bare pointers, so the texts must outlive the row; the tests here use string literals.
struct Hit {
    const char* name;
    const char* path;
};

// The directory members are built before SetUp runs, so both windows are created with the
// temporary directory already current.
class ResultsWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        Form6 = new TForm6;
        Form7 = new TForm7;
        Form7->pump_step = test_pump;
        g_pumps = 0;
    }
    void TearDown() override {
        // Hooks capture locals of the test body by reference, and those are gone by now. Dropping
        // the hook first means that no pump during the deletions can reach them.
        g_during_pump = nullptr;
        delete Form6;
        delete Form7;
        Form6 = nullptr;
        Form7 = nullptr;
    }
    // Fills the list as a search would, in this order (no sorting).
    void fill(const std::vector<Hit>& hits, const char* disk = "MYDISK(c)") {
        // The disk has to be set before the rows that belong to it, and publish follows the last
        // append. Nothing is cleared here: a second call adds to the rows of the first.
        qv::ResultsModel* model = Form7->results();
        model->begin_disk(disk);
        for (const Hit& h : hits)
            model->append(h.name, h.path);
        model->publish();
    }
    std::vector<int> selected_rows() const {
        std::vector<int> rows;
        for (const QModelIndex& i : Form7->ListView1->selectionModel()->selectedRows())
            rows.push_back(i.row());
        // Qt does not promise an order for selectedRows, so the rows are sorted before they are
        // compared with a list.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    void select_row(int row) {
        // Select without a clear flag adds to the existing selection. Rows widens it to all
        // columns, which selectedRows needs before it reports a row.
        Form7->ListView1->selectionModel()->select(Form7->results()->index(row, 0),
                                                   QItemSelectionModel::Select |
                                                       QItemSelectionModel::Rows);
    }

    TempDir dir;
    // Declared after dir because it is initialised from dir's path; members are destroyed in
    // reverse, so this one goes before the directory object.
    ChangeDir cd{dir.path()};
};

} // namespace

TEST_F(ResultsWindow, LooksAsDesigned) {
    EXPECT_EQ(Form7->windowTitle(), "Search results");
    EXPECT_TRUE(Form7->isWindow());
    EXPECT_FALSE(Form7->isVisible());
    EXPECT_EQ(Form7->size(), QSize(507, 270)); // the client area of an outer 515 x 297
    QTableView* list = Form7->ListView1;
    QHeaderView* header = list->horizontalHeader();
    ASSERT_EQ(list->model()->columnCount(), 3);
    const char* titles[] = {"Filename", "Path", "Disk"};
    const int widths[] = {150, 250, 100};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(list->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
        EXPECT_EQ(header->sectionSize(c), widths[c]);
    }
    EXPECT_FALSE(header->sectionsClickable());
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(list->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(Form7->RichEdit1->geometry(), QRect(1, 1, 1, 1));

    // Separators are written as "-", so one comparison covers the order, the grouping and the
    // mnemonics of the menu.
    std::vector<std::string> items;
    for (QAction* a : Form7->PopupMenu1->actions())
        items.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"&Open Folder", "-", "&Highlight Dublicates", "-",
                                               "Export List to &File", "Export List to &Clipboard",
                                               "Export List to &Printer", "-", "Full Path &Names",
                                               "&Add Disk Names"}));
    EXPECT_TRUE(Form7->FullPathNames1->isCheckable());
    EXPECT_FALSE(Form7->FullPathNames1->isChecked());
    EXPECT_TRUE(Form7->AddDiskNames1->isCheckable());
    EXPECT_FALSE(Form7->AddDiskNames1->isChecked());
    EXPECT_FALSE(Form7->HighlightDublicates1->isCheckable());

    EXPECT_EQ(Form7->SaveDialog1->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(Form7->SaveDialog1->nameFilters(),
              (QStringList{"All Files (*.*)", "Text Files (*.TXT)"}));
    // With this option off, the dialog asks before it accepts the name of an existing file.
    EXPECT_FALSE(Form7->SaveDialog1->testOption(QFileDialog::DontConfirmOverwrite));
    // Without a default suffix, a name typed without an extension is kept as typed.
    EXPECT_TRUE(Form7->SaveDialog1->defaultSuffix().isEmpty());
}

TEST_F(ResultsWindow, OptionsTurnOverWhenChosen) {
    // Triggering a checkable action flips its check mark, as choosing it from the menu does.
    Form7->FullPathNames1->trigger();
    EXPECT_TRUE(Form7->FullPathNames1->isChecked());
    Form7->FullPathNames1->trigger();
    EXPECT_FALSE(Form7->FullPathNames1->isChecked()); // twice: off again
    Form7->AddDiskNames1->trigger();
    EXPECT_TRUE(Form7->AddDiskNames1->isChecked());
    EXPECT_FALSE(Form7->FullPathNames1->isChecked());
}

TEST_F(ResultsWindow, MarkingSelectsTheRepeatsOfEachRunOnly) {
    // The expected selection includes the rows selected beforehand, since marking adds to the
    // user's selection.
    struct Case {
        const char* what;
        std::vector<Hit> rows;
        std::vector<int> before; // selected by the user first
        std::vector<int> selected;
    };
    // The first row of a run stays unmarked: in the run of three, rows 1 to 3 share a name and
    // rows 2 and 3 are marked. Paths play no part, while letter case and a folder's closing
    // backslash make names differ. In the last case rows 0 and 2 are selected beforehand and
    // marking adds 1 and 4.
    const std::vector<Case> cases = {
        {"empty list", {}, {}, {}},
        {"one row", {{"A.TXT", "C:"}}, {}, {}},
        {"run of three",
         {{"A.TXT", "C:"},
          {"README.TXT", "C:\\A"},
          {"README.TXT", "C:\\B"},
          {"README.TXT", "C:"},
          {"Z.TXT", "C:"}},
         {},
         {2, 3}},
        {"case differs", {{"README.TXT", "C:"}, {"readme.txt", "C:"}}, {}, {}},
        {"folder beside file", {{"SUB", "C:"}, {"SUB\\", "C:"}}, {}, {}},
        {"neighbours only", {{"X", "C:"}, {"Y", "C:"}, {"X", "C:"}}, {}, {}},
        {"two runs, the user's selection stays",
         {{"A", "C:"}, {"A", "D:"}, {"B", "C:"}, {"C", "C:"}, {"C", "C:"}},
         {0, 2},
         {0, 1, 2, 4}},
    };
    for (const Case& c : cases) {
        // fill only appends, so the rows of the previous case have to go first.
        Form7->results()->clear();
        fill(c.rows);
        for (int r : c.before)
            select_row(r);
        Form7->HighlightDublicates1Click();
        EXPECT_EQ(selected_rows(), c.selected) << c.what;
        // The busy flag must be down again even when the list had no rows to compare.
        EXPECT_FALSE(qv::SearchBusy);
    }
}

TEST_F(ResultsWindow, MarkingPumpsPerRowAndRefusesWhileBusy) {
    fill({{"A", "C:"}, {"A", "C:"}, {"A", "C:"}, {"B", "C:"}});
    bool busy_inside = false;
    g_during_pump = [&] { busy_inside = qv::SearchBusy; };
    Form7->HighlightDublicates1Click();
    // Four rows have three neighbouring pairs, and the pump runs once for each.
    EXPECT_EQ(g_pumps, 3);
    EXPECT_TRUE(busy_inside);
    EXPECT_EQ(selected_rows(), (std::vector<int>{1, 2}));

    // Starts from an empty selection, so any row found selected below would come from the refused
    // call.
    Form7->ListView1->clearSelection();
    qv::SearchBusy = true; // a catalog file is being searched
    Form7->HighlightDublicates1Click();
    // The flag is global and would block later work, so it is lowered before the result is
    // checked.
    qv::SearchBusy = false;
    EXPECT_TRUE(selected_rows().empty());
}

TEST_F(ResultsWindow, ANewSearchCannotInterruptAMarking) {
    // Gives a search something to find: had one started during the marking, it would have replaced
    // the 300 rows.
    qv::test::write_file("OTHER(d).qvl", "D:\\OTHER.TXT\r\n");
    std::vector<Hit> hits;
    // Every third hit is FIRST.TXT, which makes 100 of these and 200 of SAME.TXT. Marking compares
    // neighbours, so the sort below gathers them into two runs.
    for (int i = 0; i < 300; ++i)
        hits.push_back({i % 3 ? "SAME.TXT" : "FIRST.TXT", "C:"});
    std::sort(hits.begin(), hits.end(),
              [](const Hit& a, const Hit& b) { return std::string(a.name) < b.name; });
    fill(hits);
    bool refused_close = false;
    g_during_pump = [&] {
        // Acts once, in the middle of the marking; the other pumps pass straight through.
        if (g_pumps != 50) return;
        // The user presses the main window's "&Search" and then Ok: neither starts a search.
        EXPECT_EQ(Form6->exec(), QDialog::Rejected);
        Form6->Edit1->setText("other");
        Form6->Button1Click();
        // The window must be visible first, or the check after close would say nothing about
        // whether closing was refused.
        Form7->show();
        Form7->close();
        refused_close = Form7->isVisible();
    };
    Form7->HighlightDublicates1Click();
    EXPECT_TRUE(refused_close);
    EXPECT_EQ(Form7->results()->rowCount(), 300); // the rows the marking walks are still there
    EXPECT_EQ(selected_rows().size(), 300u - 2u); // all but the first of each run
    EXPECT_FALSE(qv::SearchBusy);
    g_during_pump = nullptr;
    // Edit1 still holds "other", which matches the single line of the catalog file, so one row
    // takes the place of the 300.
    Form6->Button1Click(); // after the marking a search runs again
    EXPECT_EQ(Form7->results()->rowCount(), 1);
}

namespace {

// The rows of the export examples: a file, a folder and an item directly below the root.
const std::vector<Hit> kExportRows = {
    {"A.TXT", "C:\\DOCS"}, {"SUB\\", "C:\\DOCS"}, {"B.TXT", "C:"}};

// The file text ends its lines with CR LF. The printer text has a bare LF, which the printer test
// itself puts after each line.
struct ExportCase {
    bool full_path, add_disk;
    const char* file_text;    // to the file and the clipboard
    const char* printer_text; // the lines the printer gets
};
const ExportCase kExportCases[] = {
    {false, false, "A.TXT\r\nSUB\\\r\nB.TXT\r\n", "A.TXT\nSUB\\\nB.TXT\n"},
    {true, false, "C:\\DOCS\\A.TXT\r\nC:\\DOCS\\SUB\\\r\nC:\\B.TXT\r\n",
     "C:\\DOCS\\A.TXT\nC:\\DOCS\\SUB\\\nC:\\B.TXT\n"},
    {false, true, "A.TXT  {MYDISK(c)}\r\nSUB\\  {MYDISK(c)}\r\nB.TXT  {MYDISK(c)}\r\n",
     "A.TXT  [MYDISK(c)]\nSUB\\  [MYDISK(c)]\nB.TXT  [MYDISK(c)]\n"},
    {true, true,
     "C:\\DOCS\\A.TXT  {MYDISK(c)}\r\nC:\\DOCS\\SUB\\  {MYDISK(c)}\r\nC:\\B.TXT  {MYDISK(c)}\r\n",
     "C:\\DOCS\\A.TXT  [MYDISK(c)]\nC:\\DOCS\\SUB\\  [MYDISK(c)]\nC:\\B.TXT  [MYDISK(c)]\n"},
};

// Sets the state outright instead of triggering the actions, so a case does not depend on the
// options the previous one left.
void set_options(bool full_path, bool add_disk) {
    Form7->FullPathNames1->setChecked(full_path);
    Form7->AddDiskNames1->setChecked(add_disk);
}

} // namespace

TEST_F(ResultsWindow, ExportsEveryRowToAFileInTheFourShapes) {
    fill(kExportRows);
    select_row(1); // selection plays no part
    for (const ExportCase& c : kExportCases) {
        set_options(c.full_path, c.add_disk);
        // Each pass writes to the same name; an exact match shows that the earlier text was
        // replaced and not added to.
        Form7->export_to_file(QString::fromStdString(dir / "list.txt"));
        EXPECT_EQ(qv::test::read_file(dir / "list.txt"), c.file_text) << c.full_path << c.add_disk;
    }
    // An empty list still creates the file, with no bytes in it.
    Form7->results()->clear();
    Form7->export_to_file(QString::fromStdString(dir / "empty.txt"));
    EXPECT_TRUE(qv::test::exists(dir / "empty.txt"));
    EXPECT_EQ(qv::test::read_file(dir / "empty.txt"), "");
}

TEST_F(ResultsWindow, ThePrinterGetsTheFourShapesWithTheDiskInBrackets) {
    fill(kExportRows);
    for (const ExportCase& c : kExportCases) {
        set_options(c.full_path, c.add_disk);
        // The lines as the printer handler takes them from the window.
        Form7->results()->publish();
        std::string printed;
        for (const std::string& line :
             qv::export_lines(Form7->results()->rows(), Form7->FullPathNames1->isChecked(),
                              Form7->AddDiskNames1->isChecked(), qv::ExportTarget::Printer))
            printed += line + "\n";
        EXPECT_EQ(printed, c.printer_text) << c.full_path << c.add_disk;
    }
}

TEST_F(ResultsWindow, TheSaveDialogChoosesTheFileAndCancelWritesNothing) {
    fill(kExportRows);
    // A name typed into the dialog, of a file there and of a new one, and then Cancel.
    qv::test::write_file(dir / "there.txt", "keep me");
    for (const char* chosen : {"there.txt", "chosen.txt"}) {
        // The click below blocks in the dialog's own event loop, so the timer is set beforehand
        // and fires once the dialog runs. chosen is captured by value.
        QTimer::singleShot(0, [this, chosen] {
            auto* name = Form7->SaveDialog1->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(dir / chosen));
            Form7->SaveDialog1->reject();
        });
        Form7->ExporttoFile1Click();
        // Cancel must neither empty the existing file nor create the new one, which is why both
        // names are tried.
        EXPECT_EQ(qv::test::read_file(dir / "there.txt"), "keep me");
        EXPECT_FALSE(qv::test::exists(dir / "chosen.txt"));
    }

    QTimer::singleShot(0, [this] {
        // Typed into the name field, as the user would (selectFile leaves a focused field alone).
        auto* name = Form7->SaveDialog1->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(dir / "chosen.txt"));
        // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // cast still reaches QFileDialog's version.
        static_cast<QDialog*>(Form7->SaveDialog1)->accept(); // QFileDialog checks the name
    });
    Form7->ExporttoFile1Click();
    // Both options are off in a new window, so the first export case gives the expected text.
    EXPECT_EQ(qv::test::read_file(dir / "chosen.txt"), kExportCases[0].file_text);
    // The name chosen last is offered again.
    QString offered;
    // Capturing by reference works because the timer fires inside the click below, while offered
    // is still in scope.
    QTimer::singleShot(0, [&] {
        offered = Form7->SaveDialog1->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        Form7->SaveDialog1->reject();
    });
    Form7->ExporttoFile1Click();
    EXPECT_EQ(offered, QStringLiteral("chosen.txt"));
}

TEST_F(ResultsWindow, AFileThatCannotBeCreatedIsAnErrorForTheErrorBox) {
    fill(kExportRows);
    try {
        Form7->export_to_file(QString::fromStdString(dir / "no-such-folder/list.txt"));
        // FAIL records the failure and returns from the test, so the handler below sees only what
        // the export throws.
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + (dir / "no-such-folder/list.txt"));
    }
    // A failed export leaves the list as it was.
    EXPECT_EQ(Form7->results()->rowCount(), 3);
}
