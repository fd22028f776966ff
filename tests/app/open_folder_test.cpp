// Quillvane tests: from a search hit to its folder: the results window opens the folder that
// holds a row in the main window, by double click, Enter or "&Open Folder".
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <string>
#include <vector>

#include "browser/Unit1.h"
#include "browser/folder_level.h"
#include "browser/work_catalog.h"
#include "catalog/catalog_file.h"
#include "formlib/sorted_list_box.h"
#include "platform/pump.h"
#include "search/Unit6.h"
#include "search/Unit7.h"
#include "search/results_model.h"
#include "support/modal.h"
#include "support/test_files.h"

using qv::test::kWorkCatalog;
using qv::test::when_modal;
using Items = std::vector<std::string>;

namespace {

// A second disk, drive d, whose deepest folder holds far more entries than the list shows at
// once: the hit's entry must be scrolled into view. Its file is TREE(d).QVL: a catalog's name
// need not end in a lower-case ".qvl", so the disk text alone does not name the file.
std::string tree_catalog() {
    std::string text = "D:\\Projects\\\r\nD:\\Projects\\qv\\\r\nD:\\Projects\\qv\\src\\\r\n";
    for (int i = 0; i < 400; ++i)
        text += "D:\\Projects\\qv\\src\\unit" + std::to_string(1000 + i) + ".cpp\r\n";
    text += "D:\\Projects\\qv\\src\\zz_main.cpp\r\nD:\\Projects\\readme.txt\r\n";
    return text;
}

Items items() {
    return Form1->ListBox1->items()->items();
}
std::string caption() {
    return Form1->Label1->text().toStdString();
}
std::string selected() {
    return Form1->selected_item();
}

// Runs a search as "&Ok" in the Search dialog does, folders listed too.
void search(const char* words) {
    Form6->Edit1->setText(QString::fromUtf8(words));
    Form6->CheckBox1->setChecked(false);
    Form6->Button1Click();
}

// The row of the results list with this Filename and Path, or -1.
int row_of(const std::string& name, const std::string& path) {
    const qv::ResultsModel* model = Form7->results();
    for (int i = 0; i < model->rowCount(); ++i)
        if (model->rows().name(std::size_t(i)) == name &&
            model->rows().path(std::size_t(i)) == path)
            return i;
    return -1;
}

void make_current(int row) {
    Form7->ListView1->setCurrentIndex(Form7->results()->index(row, 0));
}

enum class How { DoubleClick, Enter, MenuItem };

// Opens the folder of a row the way the user does: the events go through the application
// object, as the user's do, so that an escaping error reaches the standard error box.
void open_row(int row, How how) {
    QTableView* list = Form7->ListView1;
    const QModelIndex index = Form7->results()->index(row, 0);
    list->scrollTo(index);
    switch (how) {
    case How::DoubleClick: {
        // A real double click: a click, then the second press as a double click.
        const QPoint at = list->visualRect(index).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        break;
    }
    case How::Enter:
        make_current(row);
        QTest::keyClick(list, Qt::Key_Return);
        break;
    case How::MenuItem:
        make_current(row);
        Form7->PopupMenu1->popup(list->viewport()->mapToGlobal(list->visualRect(index).center()));
        QTest::keyClick(Form7->PopupMenu1, Qt::Key_O); // its access key
        break;
    }
}

void show_results_active() {
    Form7->show();
    Form7->raise();
    Form7->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == Form7; }));
}

class OpenFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_main_window();
        qv::test::write_file("WORK(c).qvl", kWorkCatalog);
        qv::test::write_file("TREE(d).QVL", tree_catalog());
        Form1->resize(506, 273);
        Form1->show();
        Form1->FillList();
    }
    void TearDown() override {
        Form7->hide();
        Form1->hide();
        reset_main_window();
        for (const std::string& name : qv::find_catalog_files())
            ::unlink(name.c_str());
        Form1->FillList();
    }
    static void reset_main_window() {
        while (!Form1->browse_path_empty())
            Form1->Button6Click();
    }
};

} // namespace

// Each hit opens the level that lists it, with its entry selected and in view, the main window
// in front; Parent and Backspace then walk up through exactly the levels a walk down passes,
// to the disk list.
TEST_F(OpenFolder, EachHitOpensItsLevelAndParentWalksBackToTheDiskList) {
    struct Case {
        const char* what;
        const char* query;
        const char* name; // the row: Filename, Path
        const char* path;
        How how;
        const char* catalog;
        std::vector<const char*> walk_down; // the folders a user opens from the disk's top level
        const char* caption;                // the level shown
    };
    const Case cases[] = {
        {"top level",
         "autoexec",
         "autoexec.bat",
         "C:",
         How::DoubleClick,
         "WORK(c).qvl",
         {},
         "C:\\"},
        {"three levels down",
         "zz_main",
         "zz_main.cpp",
         "D:\\Projects\\qv\\src",
         How::Enter,
         "TREE(d).QVL",
         {"Projects\\", "qv\\", "src\\"},
         "D:\\Projects\\qv\\src\\"},
        {"inside an archive",
         "notes",
         "notes.txt",
         "C:\\docs\\old.zip\\2019\\jan",
         How::DoubleClick,
         "WORK(c).qvl",
         {"docs\\", "old.zip\\", "2019\\", "jan\\"},
         "C:\\docs\\old.zip\\2019\\jan\\"},
        {"a folder row",
         "docs old",
         "old.zip\\",
         "C:\\docs",
         How::MenuItem,
         "WORK(c).qvl",
         {"docs\\"},
         "C:\\docs\\"},
        {"a folder inside an archive",
         "2019",
         "2019\\",
         "C:\\docs\\old.zip",
         How::Enter,
         "WORK(c).qvl",
         {"docs\\", "old.zip\\"},
         "C:\\docs\\old.zip\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What a walk down from the disk list shows at each level, the disk list first.
        std::vector<std::pair<std::string, Items>> levels;
        levels.emplace_back(caption(), items());
        std::vector<std::string> names = {c.catalog};
        names.insert(names.end(), c.walk_down.begin(), c.walk_down.end());
        for (const std::string& name : names) {
            const Items now = items();
            const auto at = std::find(now.begin(), now.end(), name);
            ASSERT_NE(at, now.end()) << name;
            Form1->ListBox1->select_row(int(at - now.begin()));
            Form1->ListBox1DblClick();
            levels.emplace_back(caption(), items());
        }
        reset_main_window();

        search(c.query);
        const int row = row_of(c.name, c.path);
        ASSERT_GE(row, 0) << "no row " << c.name << " in " << c.path;
        show_results_active();
        open_row(row, c.how);

        EXPECT_EQ(caption(), c.caption);
        EXPECT_EQ(items(), levels.back().second);
        EXPECT_EQ(selected(), c.name);
        EXPECT_EQ(qv::browse_path_length(Form1->BrowsePath), c.walk_down.size() + 1);
        const QRect shown = Form1->ListBox1->visualRect(Form1->ListBox1->currentIndex());
        EXPECT_TRUE(Form1->ListBox1->viewport()->rect().contains(shown)) << "scrolled into view";
        // (QWindow::isActive holds for Form1 while its child Form7 is active: ask the
        // application which window has the focus.)
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == Form1; }))
            << "the main window comes to the front";
        EXPECT_TRUE(Form1->ListBox1->hasFocus());

        // Back up, by Backspace on the list and "&Parent" in turn, through the same levels.
        for (std::size_t up = levels.size() - 1; up-- > 0;) {
            if (up % 2)
                QTest::keyClick(Form1->ListBox1, Qt::Key_Backspace);
            else
                Form1->Button6->click();
            EXPECT_EQ(caption(), levels[up].first);
            EXPECT_EQ(items(), levels[up].second);
        }
        EXPECT_TRUE(Form1->browse_path_empty());
        EXPECT_EQ(caption(), "Scanned Disks:");
    }
}

// The worked example: old.zip\2019\jan\ listed with notes.txt selected. Four steps up lead to
// the disk's top level C:\ (the path holds the disk and four folders), the fifth to the disk
// list.
TEST_F(OpenFolder, TheWorkedExampleHitOpensJanInsideOldZip) {
    search("notes");
    const int row = row_of("notes.txt", "C:\\docs\\old.zip\\2019\\jan");
    ASSERT_GE(row, 0);
    show_results_active();
    open_row(row, How::DoubleClick);
    EXPECT_EQ(caption(), "C:\\docs\\old.zip\\2019\\jan\\");
    EXPECT_EQ(items(), Items{"notes.txt"});
    EXPECT_EQ(selected(), "notes.txt");
    const char* up[] = {"C:\\docs\\old.zip\\2019\\", "C:\\docs\\old.zip\\", "C:\\docs\\", "C:\\",
                        "Scanned Disks:"};
    for (const char* expected : up) {
        Form1->Button6->click();
        EXPECT_EQ(caption(), expected);
    }
    EXPECT_TRUE(Form1->browse_path_empty());
}

// A catalog removed or renamed since the search: the standard error box names it, and the main
// window stays on the level, the items and the selection it had.
TEST_F(OpenFolder, ACatalogGoneSinceTheSearchShowsTheErrorBoxAndChangesNothing) {
    struct Case {
        const char* what;
        const char* renamed_to; // nullptr: removed
        How how;
    };
    const Case cases[] = {
        {"removed", nullptr, How::DoubleClick},
        {"renamed", "OLDTREE(d).QVL", How::Enter},
        {"removed, the menu item", nullptr, How::MenuItem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qv::test::write_file("TREE(d).QVL", tree_catalog());
        Form1->FillList();
        search("zz_main");
        const int row = row_of("zz_main.cpp", "D:\\Projects\\qv\\src");
        ASSERT_GE(row, 0);
        if (c.renamed_to)
            ASSERT_EQ(::rename("TREE(d).QVL", c.renamed_to), 0);
        else
            ASSERT_EQ(::unlink("TREE(d).QVL"), 0);

        // The main window somewhere else first: WORK's docs\ with letter.txt selected.
        reset_main_window();
        Form1->FillList();
        for (const char* name : {"WORK(c).qvl", "docs\\"}) {
            const Items now = items();
            Form1->ListBox1->select_row(int(std::find(now.begin(), now.end(), name) - now.begin()));
            Form1->ListBox1DblClick();
        }
        const Items before = items();
        Form1->ListBox1->select_row(
            int(std::find(before.begin(), before.end(), "letter.txt") - before.begin()));
        show_results_active();

        QString box_title, box_text;
        QMessageBox::Icon box_icon = QMessageBox::NoIcon;
        when_modal([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                box_title = box->windowTitle();
                box_text = box->text();
                box_icon = box->icon();
            }
            modal->close();
        });
        open_row(row, c.how);
        EXPECT_EQ(box_title, "Quillvane V3.0");
        EXPECT_EQ(box_text, "Cannot open catalog TREE(d).QVL.");
        EXPECT_EQ(box_icon, QMessageBox::Critical);
        EXPECT_EQ(caption(), "C:\\docs\\");
        EXPECT_EQ(items(), before);
        EXPECT_EQ(selected(), "letter.txt");
        EXPECT_EQ(qv::browse_path_length(Form1->BrowsePath), 2u);
        if (c.renamed_to) ::unlink(c.renamed_to);
    }
}

// "&Open Folder" stands first, above "&Highlight Dublicates" with a separator between, and can
// be chosen only while a row is current.
TEST_F(OpenFolder, TheMenuItemIsFirstAndOnlyEnabledWithACurrentRow) {
    const QList<QAction*> actions = Form7->PopupMenu1->actions();
    ASSERT_GE(actions.size(), 3);
    EXPECT_EQ(actions[0], Form7->OpenFolder1);
    EXPECT_EQ(Form7->OpenFolder1->text(), "&Open Folder");
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2], Form7->HighlightDublicates1);

    search("txt");
    ASSERT_GT(Form7->results()->rowCount(), 0);
    EXPECT_FALSE(Form7->OpenFolder1->isEnabled()) << "a search leaves no row current";
    make_current(0);
    EXPECT_TRUE(Form7->OpenFolder1->isEnabled());
    search("nothing-holds-this");
    EXPECT_FALSE(Form7->OpenFolder1->isEnabled());

    // Neither Enter nor a trigger of the disabled item changes the main window.
    show_results_active();
    QTest::keyClick(Form7->ListView1, Qt::Key_Return);
    Form7->OpenFolder1->trigger();
    EXPECT_TRUE(Form1->browse_path_empty());
    EXPECT_EQ(caption(), "Scanned Disks:");
}

namespace {
bool g_tried_during_search = false;
void open_while_searching() {
    qv::ProcessMessages();
    if (g_tried_during_search || Form7->results()->rowCount() == 0) return;
    g_tried_during_search = true;
    make_current(0);
    ASSERT_TRUE(Form6->searching());
    Form7->OpenFolder1Click();
    QTest::keyClick(Form7->ListView1, Qt::Key_Return);
}
} // namespace

// While a search runs, the main window sits under the modal Search dialog and the rows are
// still coming: a row shown so far opens nothing.
TEST_F(OpenFolder, NothingOpensWhileASearchRuns) {
    g_tried_during_search = false;
    void (*const pump)() = Form7->pump_step;
    Form7->pump_step = open_while_searching;
    search("txt"); // both catalogs: the first one's rows are shown while the second is read
    Form7->pump_step = pump;
    EXPECT_TRUE(g_tried_during_search);
    EXPECT_TRUE(Form1->browse_path_empty());
    EXPECT_EQ(caption(), "Scanned Disks:");
}
