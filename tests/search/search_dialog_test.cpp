// Quillvane tests: the Search dialog: its look, and whole searches into the results window.
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "catalog/catalog_file.h"
#include "platform/text.h"
#include "search/Unit6.h"
#include "search/Unit7.h"
#include "search/matcher.h"
#include "search/results_model.h"
#include "support/locales.h"
#include "support/modal.h"
#include "support/test_files.h"

using qv::test::ChangeDir;
using qv::test::TempDir;

namespace {

// Runs whole searches from the Search dialog into the results window, over small catalog files
// written to a temporary working directory. This helper builds a file's text from its lines, and
// the file's name supplies the disk text of its rows. Most tests go through run, which fills in
// the fields and calls the Ok handler directly; the search is over when it returns, so the checks
// can follow at once. Where the modal loop matters, the test uses exec and sets up its actions
// beforehand. During a search the window's pump step runs pending events and then a hook, through
// which a test can interfere.
std::string catalog(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += l + "\r\n";
    return out;
}

// What the pump step does during a search in a test: run the pending events, then whatever the
// test wants to try at that moment.
std::function<void()> g_during_pump;
// Events come first, so the hook sees the windows after pending shows and closes have been
// handled.
void test_pump() {
    QCoreApplication::processEvents();
    if (g_during_pump) g_during_pump();
}

// Every test starts with new dialogs and an empty temporary directory as the current one, so a
// search finds just the catalogs the test wrote.
class SearchDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        Form6 = new TForm6;
        Form7 = new TForm7;
        Form7->pump_step = test_pump;
    }
    void TearDown() override {
        // The hook refers to locals of the finished test, so it goes before the windows are
        // deleted.
        g_during_pump = nullptr;
        delete Form6;
        delete Form7;
        Form6 = nullptr;
        Form7 = nullptr;
    }
    // Types the query, sets the check box and presses Ok.
    void run(const QString& query, bool hide_directories = true) {
        // The dialog is not opened here: the handler is called without exec, so no modal loop is
        // involved.
        Form6->Edit1->setText(query);
        Form6->CheckBox1->setChecked(hide_directories);
        Form6->Button1Click();
    }
    // Reads the stored rows directly, unlike shown_names, which goes through the list's model and
    // its conversion to QString.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        const qv::ResultRows& rows = Form7->results()->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            out.emplace_back(rows.name(i));
        return out;
    }
    std::string caption() const { return Form7->windowTitle().toStdString(); }
    // The Filename column as the window shows it, top to bottom.
    std::vector<std::string> shown_names() const {
        std::vector<std::string> out;
        const QAbstractItemModel* model = Form7->ListView1->model();
        for (int i = 0; i < model->rowCount(); ++i)
            out.push_back(model->index(i, 0).data().toString().toStdString());
        return out;
    }

    TempDir dir;
    ChangeDir cd{dir.path()};
};

} // namespace

TEST_F(SearchDialog, LooksAsDesigned) {
    EXPECT_EQ(Form6->windowTitle(), "Search");
    EXPECT_EQ(Form6->size(), QSize(347, 109));
    EXPECT_EQ(Form6->Label1->text(), "Enter one or more (space separated) words to search for:");
    EXPECT_EQ(Form6->Label1->pos(), QPoint(16, 16));
    EXPECT_EQ(Form6->Edit1->text(), "Enter search string(s)");
    EXPECT_EQ(Form6->Edit1->geometry().topLeft(), QPoint(16, 40));
    EXPECT_EQ(Form6->Edit1->width(), 313);
    EXPECT_EQ(Form6->Edit1->maxLength(), 32767); // Qt's largest: no limit of the dialog's own
    EXPECT_EQ(Form6->CheckBox1->text(), "&Hide Directories");
    EXPECT_EQ(Form6->CheckBox1->pos(), QPoint(16, 76));
    EXPECT_TRUE(Form6->CheckBox1->isChecked());
    EXPECT_EQ(Form6->Button1->text(), "&Ok");
    EXPECT_EQ(Form6->Button1->geometry(), QRect(176, 72, 75, 25));
    EXPECT_TRUE(Form6->Button1->isDefault());
    EXPECT_EQ(Form6->Button2->text(), "&Cancel");
    EXPECT_EQ(Form6->Button2->geometry(), QRect(256, 72, 75, 25));
    // Tab order: Button1, Button2, Edit1, CheckBox1 (widgets that take no focus skipped).
    std::vector<QWidget*> order;
    // Follows the focus chain from Button1 until it comes round again; ten collected widgets also
    // end the walk, so a wrong chain shows up as a wrong list.
    QWidget* w = Form6->Button1;
    do {
        if (w->focusPolicy() & Qt::TabFocus) order.push_back(w);
        w = w->nextInFocusChain();
    } while (w != Form6->Button1 && order.size() < 10);
    EXPECT_EQ(order, (std::vector<QWidget*>{Form6->Button1, Form6->Button2, Form6->Edit1,
                                            Form6->CheckBox1}));
}

TEST_F(SearchDialog, OpensWithTheFocusInEdit1AndEscapeDoesNotCloseIt) {
    bool focused = false, open_after_escape = false;
    // Registered before exec, because exec does not return until the dialog is closed.
    qv::test::when_modal([&](QWidget* w) {
        // focusWidget names the dialog's focused child even when the window is not active. The
        // selected text means that typing replaces the prompt.
        focused = Form6->focusWidget() == Form6->Edit1 && Form6->Edit1->hasSelectedText();
        // A plain QDialog rejects on Escape, so the key is sent to the dialog itself to show that
        // this one stays open.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(Form6, &escape);
        open_after_escape = w->isVisible();
        Form6->Button2->click(); // "&Cancel"
    });
    EXPECT_EQ(Form6->exec(), QDialog::Rejected);
    EXPECT_TRUE(focused);
    EXPECT_TRUE(open_after_escape);
    EXPECT_TRUE(Form7->results()->rows().empty()); // Cancel searches nothing
    EXPECT_FALSE(Form7->isVisible());
}

TEST_F(SearchDialog, NoCatalogsLeavesTheWorkingCaption) {
    run("anything");
    EXPECT_TRUE(Form7->isVisible());
    // With no catalog file there is nothing to count, and the caption set at the start remains.
    EXPECT_EQ(caption(), "Search results: Working...");
    EXPECT_EQ(Form7->results()->rowCount(), 0);
}

TEST_F(SearchDialog, CountCaptionsAndOneSortOverAllCatalogs) {
    qv::test::write_file("MYDISK(c).qvl", catalog({"C:\\DOCS\\", "C:\\DOCS\\b.txt",
                                                   "C:\\DOCS\\SUB\\", "C:\\Z.TXT", "C:\\A.TXT"}));
    qv::test::write_file(
        "OTHER(d).qvl", catalog({"D:\\M.TXT", "D:\\C.DOC", "D:\\E.TXT", "D:\\F.TXT", "D:\\G.TXT"}));
    qv::test::write_file("notes.txt", catalog({"C:\\NOT.TXT"})); // not a catalog
    run("nothing-like-it");
    EXPECT_EQ(caption(), "Search results: No matches found");
    // The query is in lower case and the catalog line in upper case; letter case does not matter
    // to the match.
    run("z.txt");
    EXPECT_EQ(caption(), "Search results: One match found");
    EXPECT_EQ(Form7->results()->rowCount(), 1);
    run("txt");
    // Three matches come from MYDISK(c) and four from OTHER(d), where C.DOC does not match.
    // Reading notes.txt as a catalog would make it eight.
    EXPECT_EQ(caption(), "Search results: 7 matches found");
    // Sorted by caption (the locale's collation), whatever the order of catalogs and lines.
    std::vector<std::string> sorted = names();
    // Comparing neighbours is enough, as the collation order is transitive.
    for (std::size_t i = 1; i < sorted.size(); ++i)
        EXPECT_LE(qv::locale_compare(sorted[i - 1], sorted[i]), 0);
    EXPECT_TRUE(Form7->results()->sorted());
    // Hide Directories off lists the folders too, with their backslash; the dialog keeps both.
    run("docs", false);
    // The words are looked for in the path as well: the folder DOCS itself, b.txt and SUB below it
    // all count.
    EXPECT_EQ(caption(), "Search results: 3 matches found");
    EXPECT_EQ(Form6->Edit1->text(), "docs");
    EXPECT_FALSE(Form6->CheckBox1->isChecked());
    const qv::ResultRows& rows = Form7->results()->rows();
    bool saw_sub = false;
    // The row is looked up by name because its position depends on the locale's order.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows.name(i) == "SUB\\") {
            saw_sub = true;
            EXPECT_EQ(rows.path(i), "C:\\DOCS");
            EXPECT_EQ(rows.disk(i), "MYDISK(c)");
        }
    // Without this check the loop would pass even if the folder were not listed.
    EXPECT_TRUE(saw_sub);
    // An empty query lists every line of every catalog: all of them without Hide Directories.
    run("", false);
    // Five lines in each of the two catalogs.
    EXPECT_EQ(Form7->results()->rowCount(), 10);
    run("   ", true);
    // Spaces alone act as an empty query; hiding directories takes away the two folder lines DOCS
    // and SUB.
    EXPECT_EQ(Form7->results()->rowCount(), 8);
}

TEST_F(SearchDialog, DuringASearchTheWindowStaysOpenAndASecondOkIsIgnored) {
    std::string lines;
    // Enough lines for the search to pump several times, since the hook waits for its fourth busy
    // call.
    for (int i = 0; i < 200; ++i)
        lines += "C:\\F" + std::to_string(i) + ".TXT\r\n";
    qv::test::write_file("ONE(c).qvl", lines);
    qv::test::write_file("TWO(d).qvl", lines);
    int tries = 0;
    bool refused_close = false, busy_seen = false;
    g_during_pump = [&] {
        // The pump may also run outside the search proper, where closing the window would prove
        // nothing.
        if (!qv::SearchBusy) return;
        busy_seen = true;
        // The counter moves on before the body runs, so a pump from inside these calls cannot
        // enter it again.
        if (tries++ == 3) {
            Form7->close();
            refused_close = Form7->isVisible();
            Form6->Button1Click(); // ignored: a search runs
            EXPECT_EQ(Form6->exec(), QDialog::Rejected);
        }
    };
    run("txt");
    EXPECT_TRUE(busy_seen);
    EXPECT_TRUE(refused_close);
    // Two files of 200 matching lines each; rows from a second search would change the total.
    EXPECT_EQ(Form7->results()->rowCount(), 400); // one search, not a nested second one
    EXPECT_FALSE(qv::SearchBusy);
    EXPECT_FALSE(Form6->searching());
    Form7->close(); // after the search, closing works
    EXPECT_FALSE(Form7->isVisible());
    EXPECT_EQ(Form7->results()->rowCount(), 400); // closing only hides: the rows stay
}

TEST_F(SearchDialog, TheQueryIsReadAfreshForEveryCatalogFile) {
    qv::test::write_file("ONE(c).qvl", catalog({"C:\\OLD.TXT", "C:\\NEW.TXT"}));
    qv::test::write_file("TWO(d).qvl", catalog({"D:\\OLD.TXT", "D:\\NEW.TXT"}));
    // The order of the files is asked for instead of assumed, because the expected result depends
    // on which one is searched first.
    const std::vector<std::string> order = qv::find_catalog_files(".");
    ASSERT_EQ(order.size(), 2u);
    // The text changes at the first busy pump, when the first file's query has already been read.
    // That file is searched for "old" and the next one for "new".
    g_during_pump = [&] {
        if (qv::SearchBusy) Form6->Edit1->setText("new");
    };
    run("old");
    const qv::ResultRows& rows = Form7->results()->rows();
    ASSERT_EQ(rows.size(), 2u);
    std::vector<std::string> got = {std::string(rows.name(0)) + "@" + std::string(rows.disk(0)),
                                    std::string(rows.name(1)) + "@" + std::string(rows.disk(1))};
    // Both lists are sorted, so only the pairing of name and disk is compared, not the order of
    // the rows.
    std::sort(got.begin(), got.end());
    std::vector<std::string> want = {"OLD.TXT@" + qv::disk_text(order[0]),
                                     "NEW.TXT@" + qv::disk_text(order[1])};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

TEST_F(SearchDialog, OkRunsTheSearchAndClosesTheDialogWithOk) {
    qv::test::write_file("MYDISK(c).qvl", catalog({"C:\\TEXTS\\README.TXT"}));
    bool results_take_input = false;
    g_during_pump = [&] {
        // While the modal dialog searches, the results window is its transient child, which
        // the modal dialog does not block.
        if (qv::SearchBusy && Form7->windowHandle() && Form6->windowHandle())
            results_take_input = Form7->windowHandle()->transientParent() == Form6->windowHandle();
    };
    qv::test::when_modal([&](QWidget*) {
        // The double space and the one at the end must not count as words of their own.
        Form6->Edit1->setText("readme  txt ");
        Form6->Button1->click();
    });
    EXPECT_EQ(Form6->exec(), QDialog::Accepted);
    EXPECT_TRUE(results_take_input);
    EXPECT_EQ(caption(), "Search results: One match found");
    EXPECT_EQ(names(), std::vector<std::string>{"README.TXT"});
    // The tie to the dialog lasts only for the search; afterwards the results window no longer has
    // the closed dialog as its parent.
    EXPECT_NE(Form7->windowHandle()->transientParent(), Form6->windowHandle());
}

TEST_F(SearchDialog, ResultsFollowTheCollationOfLcCollateNotTheLanguage) {
    // The orders below depend on these locales, so the test stops here if one is missing.
    ASSERT_EQ(qv::test::provide_test_locales(), std::vector<std::string>{});
    qv::test::write_file("D(c).qvl",
                         catalog({"C:\\a", "C:\\B", "C:\\z", "C:\\\xc3\xa4", "C:\\Z",
                                  "C:\\\xf0\x9f\x98\x80", "C:\\\xef\xbd\x98", "C:\\\xe4\xb8\xad"}));
    struct Case {
        const char *lang, *lc_collate, *lc_all, *lc_messages;
        std::vector<std::string> shown;
    };
    // Swedish puts ä after z, while English puts it beside a, whatever LANG says. In the last case
    // LC_ALL overrides LC_COLLATE, and the C locale orders by bytes: capitals, small letters, then
    // the names beyond ASCII.
    const Case cases[] = {
        {"en_US.UTF-8",
         "sv_SE.UTF-8",
         nullptr,
         nullptr,
         {"\xf0\x9f\x98\x80", "a", "B", "\xef\xbd\x98", "z", "Z", "\xc3\xa4", "\xe4\xb8\xad"}},
        {"sv_SE.UTF-8",
         "en_US.UTF-8",
         nullptr,
         "sv_SE.UTF-8",
         {"\xf0\x9f\x98\x80", "a", "\xc3\xa4", "B", "\xef\xbd\x98", "z", "Z", "\xe4\xb8\xad"}},
        {"sv_SE.UTF-8",
         "sv_SE.UTF-8",
         "C.UTF-8",
         nullptr,
         {"B", "Z", "a", "z", "\xc3\xa4", "\xe4\xb8\xad", "\xef\xbd\x98", "\xf0\x9f\x98\x80"}},
    };
    for (const Case& c : cases) {
        // Set before the search, because the rows are sorted during run and the locale has to be
        // in force by then.
        qv::test::UserLocale use(c.lang, c.lc_collate, c.lc_all, c.lc_messages);
        run("");
        EXPECT_EQ(shown_names(), c.shown) << c.lang << " / " << c.lc_collate;
    }
}
