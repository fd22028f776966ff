// Quillvane tests: start-up windows, the main window's layout rule, its placement record, and
// removing and renaming disks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTextEdit>
#include <QTimer>
#include <functional>

#include "app/Unit4.h"
#include "app/application.h"
#include "browser/Unit1.h"
#include "browser/Unit5.h"
#include "browser/disk_name.h"
#include "catalog/catalog_file.h"
#include "formlib/main_window_placement.h"
#include "formlib/placement.h"
#include "formlib/sorted_list_box.h"
#include "scan/Unit2.h"
#include "scan/Unit3.h"
#include "search/Unit6.h"
#include "search/Unit7.h"
#include "support/modal.h"
#include "support/test_files.h"

using namespace qv;

namespace {

// The list comes back as a copy, so a caller can go on using it after the list box has been
// refilled.
std::vector<std::string> list_items() {
    return Form1->ListBox1->items()->items();
}

// Finds the first row whose text equals the item exactly, then selects it by its row number. A
// missing item fails the test, but ASSERT_NE returns only from this helper: the caller goes on
// with the old selection.
void select(const std::string& item) {
    const auto& items = list_items();
    auto at = std::find(items.begin(), items.end(), item);
    ASSERT_NE(at, items.end()) << item;
    Form1->ListBox1->select_row(int(at - items.begin()));
}

// Gives the main window the client area it has at an outer size of w x h on the frame it was
// designed in (8 x 27).
void resize_outer(int w, int h) {
    // QWidget::resize sets the size without the frame, so the frame is taken off first: 514 x 300
    // becomes 506 x 273.
    Form1->resize(w - 8, h - 27);
}

// While it lives, answers every message box that shows (the standard error box) with OK and
// keeps its text; other modal windows are left alone.
class ErrorBoxWatch {
  public:
    // The text is written from the timer, so it must outlive the watch: declare the string first.
    // It stays empty when no message box shows.
    explicit ErrorBoxWatch(QString* text) {
        // A timer keeps firing inside the event loop a modal box runs, which is how the box gets
        // answered while the code that opened it is still waiting.
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [text] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                *text = box->text();
                box->accept();
            }
        });
        timer_.start();
    }

  private:
    QTimer timer_;
};

// Each name is tried both ways: unlink removes a file, rmdir an empty directory, and the call that
// does not fit simply fails. A directory with something in it would stay. The tests run this first
// and last because they share one working directory.
void clear_catalogs() {
    for (const std::string& name : find_catalog_files()) {
        ::unlink(name.c_str());
        ::rmdir(name.c_str());
    }
}

} // namespace

TEST(StartUp, SevenWindowsWithTheirCaptionsOnlyTheMainOneShown) {
    EXPECT_EQ(Form1->windowTitle(), "Quillvane V3.0 by Halvgrim");
    EXPECT_EQ(Form2->windowTitle(), "Add Disk");
    EXPECT_EQ(Form3->windowTitle(), "Working on...");
    EXPECT_EQ(Form4->windowTitle(), "About Quillvane");
    EXPECT_EQ(Form5->windowTitle(), "New Disk Name");
    EXPECT_EQ(Form6->windowTitle(), "Search");
    EXPECT_EQ(Form7->windowTitle(), "Search results");
    // The element type is spelled out because the forms are pointers to different classes, which
    // an initializer list could not deduce a common type from.
    for (QWidget* w : std::initializer_list<QWidget*>{Form2, Form3, Form4, Form5, Form6, Form7})
        EXPECT_FALSE(w->isVisible()) << w->windowTitle().toStdString();
}

TEST(MainWindow, ControlsCaptionsAndMenu) {
    struct Row {
        QPushButton* button;
        const char* caption;
        QPoint at;
    };
    const Row rows[] = {
        {Form1->Button6, "&Parent", {416, 8}},      {Form1->Button1, "&Add Disk", {16, 240}},
        {Form1->Button2, "Remove Disk", {96, 240}}, {Form1->Button7, "&Rename Disk", {176, 240}},
        {Form1->Button3, "&Search", {256, 240}},    {Form1->Button4, "A&bout", {336, 240}},
        {Form1->Button5, "&Quit", {416, 240}},
    };
    // The positions below hold only at this size, and the form is shared with tests that resize
    // it, so the size is set before anything is measured.
    resize_outer(514, 300); // the design's outer size
    for (const Row& r : rows) {
        EXPECT_EQ(r.button->text(), r.caption);
        EXPECT_EQ(r.button->pos(), r.at) << r.caption;
        EXPECT_EQ(r.button->size(), QSize(75, 25));
    }
    EXPECT_EQ(Form1->Label1->text(), "Scanned Disks:");
    EXPECT_EQ(Form1->Label1->pos(), QPoint(16, 16));
    EXPECT_EQ(Form1->ListBox1->pos(), QPoint(16, 40));
    // isVisibleTo asks whether the control would show if Form1 did, so the check means something
    // even while the main window is hidden.
    EXPECT_FALSE(Form1->RichEdit1->isVisibleTo(Form1));

    QStringList captions;
    // Separators are noted as "-", so the comparison covers where the groups divide as well as the
    // captions and their order.
    for (QAction* a : Form1->PopupMenu1->actions())
        captions << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(captions, QStringList({"Export List to &File", "Export List to &Clipboard",
                                     "Export List to &Printer", "-", "&Export Files",
                                     "E&xport Folders", "Full Path &Names"}));
    EXPECT_TRUE(Form1->ExportFiles1->isChecked());
    EXPECT_TRUE(Form1->IncludeFolders1->isChecked());
    EXPECT_FALSE(Form1->FullPathNames1->isChecked());

    // Tab order: Button1 .. Button5, ListBox1, Button6, Button7.
    std::vector<QWidget*> order{Form1->Button1, Form1->Button2,  Form1->Button3, Form1->Button4,
                                Form1->Button5, Form1->ListBox1, Form1->Button6, Form1->Button7};
    // The focus chain is a ring through all the widgets of the window, labels and inner viewports
    // included. The walk starts at Button1, ends when it is back there, and keeps just the direct
    // children that Tab can stop at. isHidden is used instead of isVisible because it does not
    // depend on the window itself being shown. The limit of 20 keeps a wrong chain from growing
    // the list without end.
    std::vector<QWidget*> chain{Form1->Button1};
    for (QWidget* w = Form1->Button1->nextInFocusChain(); w != Form1->Button1 && chain.size() < 20;
         w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus && w->isEnabled() && !w->isHidden() &&
            w->parentWidget() == Form1)
            chain.push_back(w);
    EXPECT_EQ(chain, order);

    EXPECT_EQ(Form2->CheckBox1->text(), "Scan Archives (Arj, Zip, Rar, Tar, Gzip and lzh)");
    EXPECT_TRUE(Form2->CheckBox1->isChecked());
    EXPECT_EQ(Form3->Label1->text(), "Path...");
    EXPECT_EQ(Form3->Label2->text(), "Drive: DRIVEC");
    EXPECT_EQ(Form3->Label1->width(), 393);
    // value() gives an empty string for an index past the end, so a text that is too short fails
    // the comparisons below instead of crashing the test.
    QStringList about = Form4->Memo1->toPlainText().split('\n');
    EXPECT_EQ(about.size(), 17);
    EXPECT_EQ(about.value(3), "-----------------");
    EXPECT_EQ(about.value(16),
              "Because of new support for filesizes You should (but don't have to) rescan disks.");
}

TEST(MainWindow, ResizeKeepsButtonsAnchoredToTheRightAndBottom) {
    Form1->show();
    resize_outer(800, 600);
    // The buttons are listed from left to right as they stand, which is why Button7 comes third.
    const QPushButton* bottom[] = {Form1->Button1, Form1->Button2, Form1->Button7,
                                   Form1->Button3, Form1->Button4, Form1->Button5};
    // The window grows by 800 - 514 = 286 across and 600 - 300 = 300 down, and each bottom button
    // moves by just that: Button1 from (16, 240) to (302, 540), Button5 from (416, 240) to (702,
    // 540).
    const int lefts[] = {302, 382, 462, 542, 622, 702};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bottom[i]->pos(), QPoint(lefts[i], 540)) << i;
    // Button6 is tied to the right edge alone: 416 + 286 = 702, while its top stays at 8.
    EXPECT_EQ(Form1->Button6->pos(), QPoint(702, 8));
    // With a client area of 792 x 573 the list is 759 x 485. From its top at 40 its last pixel row
    // is 40 + 485 - 1 = 524, above the buttons at 540.
    EXPECT_EQ(Form1->ListBox1->size(), QSize(Form1->width() - 33, Form1->height() - 88));
    // The list ends above the buttons, whatever frame the window manager draws.
    EXPECT_LT(Form1->ListBox1->geometry().bottom(), Form1->Button1->y());
    // Shrinking back must give the first positions again, so a layout that added up its moves with
    // a rounding or clamping error would show here.
    resize_outer(514, 300);
    EXPECT_EQ(Form1->Button1->pos(), QPoint(16, 240));
    EXPECT_EQ(Form1->Button6->pos(), QPoint(416, 8));
    Form1->hide();
}

TEST(MainWindow, MinimumOuterSizeIsTheDesignSize) {
    Form1->show();
    Form1->resize(100, 100);
    // 514 x 300 on the design's frame: the design's client area.
    EXPECT_EQ(Form1->size(), QSize(506, 273));
    Form1->hide();
}

TEST(DiskList, ListsCatalogsSortedWithoutRegardToCase) {
    // The names are written out of order and cover the rule for what counts as a disk: the
    // extension matches in either case, another extension is left out, and a directory with the
    // right ending is listed too.
    clear_catalogs();
    for (const char* name : {"zeta(c).qvl", "Alpha(d).qvl", "beta(e).QVL", "notes.txt"})
        test::write_file(name, "");
    ::mkdir("folder.qvl", 0755);
    Form1->FillList();
    EXPECT_EQ(list_items(), (std::vector<std::string>{"Alpha(d).qvl", "beta(e).QVL", "folder.qvl",
                                                      "zeta(c).qvl"}));
    EXPECT_EQ(Form1->Label1->text(), "Scanned Disks:");
    clear_catalogs();
}

TEST(DiskList, RemoveDeletesTheSelectedFileAtOnceButNeverADirectory) {
    clear_catalogs();
    for (const char* name : {"A(c).qvl", "B(d).qvl"})
        test::write_file(name, "C:\\x\r\n");
    ::mkdir("dir.qvl", 0755);
    // The list does not follow the disk by itself: files made by the test appear only after
    // FillList.
    Form1->FillList();
    Form1->ListBox1->select_row(-1);
    Form1->Button2Click(); // nothing selected: only refills
    EXPECT_EQ(list_items().size(), 3u);
    // No answer to a modal window is prepared here, since the file goes without a question. A
    // confirmation box would leave this call waiting.
    select("A(c).qvl");
    Form1->Button2Click();
    EXPECT_EQ(list_items(), (std::vector<std::string>{"B(d).qvl", "dir.qvl"}));
    // The directory is listed because of its name, so it can be selected, but the handler must
    // leave it: the refilled list still holds it.
    select("dir.qvl");
    Form1->Button2Click();
    EXPECT_EQ(list_items(), (std::vector<std::string>{"B(d).qvl", "dir.qvl"}));
    clear_catalogs();
}

// At a folder level the selected item is a file or folder of the disk, not a catalog, even when
// it is named like one: Remove Disk and Rename Disk leave every catalog alone there.
const char* const kDiskWithACatalogOnIt = "C:\\B(c).qvl\r\nC:\\docs\\\r\nC:\\docs\\a.txt\r\n";

// Leaves the main window at the top level of A(c).qvl, where the entry B(c).qvl has the same name
// as the second catalog. A handler that took the selected text for a catalog name would hit that
// catalog. The caller has to go back up to the disk list and clear the catalogs.
void open_disk_with_a_catalog_on_it() {
    clear_catalogs();
    test::write_file("A(c).qvl", kDiskWithACatalogOnIt);
    test::write_file("B(c).qvl", "C:\\x\r\n");
    Form1->FillList();
    select("A(c).qvl");
    Form1->ListBox1DblClick();
    // These checks stop only this helper when they fail; the calling test still runs on.
    ASSERT_FALSE(Form1->browse_path_empty());
    ASSERT_EQ(list_items(), (std::vector<std::string>{"B(c).qvl", "docs\\"}));
}

// The names are sorted so that the order in which the directory is read does not matter. The
// contents are compared as well, which catches a catalog that was overwritten under its own name.
void expect_catalogs_untouched() {
    std::vector<std::string> catalogs = find_catalog_files();
    std::sort(catalogs.begin(), catalogs.end());
    EXPECT_EQ(catalogs, (std::vector<std::string>{"A(c).qvl", "B(c).qvl"}));
    EXPECT_EQ(test::read_file("A(c).qvl"), kDiskWithACatalogOnIt);
    EXPECT_EQ(test::read_file("B(c).qvl"), "C:\\x\r\n");
}

TEST(DiskList, RemoveDiskAtAFolderLevelDeletesNothing) {
    open_disk_with_a_catalog_on_it();
    // One item is named like an existing catalog and the other is a folder, so both kinds of entry
    // are tried. The level must stay open with the same items after each click.
    for (const char* item : {"B(c).qvl", "docs\\"}) {
        SCOPED_TRACE(item);
        select(item);
        Form1->Button2Click();
        EXPECT_FALSE(Form1->browse_path_empty());
        EXPECT_EQ(list_items(), (std::vector<std::string>{"B(c).qvl", "docs\\"}));
        expect_catalogs_untouched();
    }
    // Form1 is shared by all the tests, so it must be left at the disk list; each click goes up
    // one level until the path is empty.
    while (!Form1->browse_path_empty())
        Form1->Button6Click(); // back to the disk list
    clear_catalogs();
}

TEST(DiskList, RenameDiskAtAFolderLevelDoesNothing) {
    open_disk_with_a_catalog_on_it();
    // Any window that opened would be recorded and closed here.
    QString opened;
    QTimer watch;
    watch.setInterval(10);
    // If the click did open a modal window, its own event loop would run this timer, which closes
    // the window. The test then fails with the window's name instead of hanging.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            opened = w->objectName();
            w->close();
        }
    });
    watch.start();
    for (const char* item : {"B(c).qvl", "docs\\"}) {
        SCOPED_TRACE(item);
        select(item);
        Form1->Button7Click();
        // Lets events still waiting be handled before the checks, in case something was only
        // queued by the click.
        QApplication::processEvents();
        EXPECT_TRUE(opened.isEmpty()) << opened.toStdString();
        EXPECT_FALSE(Form5->isVisible());
        EXPECT_EQ(list_items(), (std::vector<std::string>{"B(c).qvl", "docs\\"}));
        expect_catalogs_untouched();
    }
    while (!Form1->browse_path_empty())
        Form1->Button6Click(); // back to the disk list
    clear_catalogs();
}

TEST(DiskList, RenameThroughTheNewDiskNameDialog) {
    clear_catalogs();
    test::write_file("A(c).qvl", "first\r\n");
    test::write_file("B(c).qvl", "second\r\n");
    Form1->FillList();

    // The rows run in order on the same two files, each starting from the names the one before
    // left: A(c).qvl survives the refusal and the Cancel, becomes Holiday(c).qvl, then Holiday.
    struct Row {
        const char* select;
        const char* type;
        // True presses Button1, false Button2, which must leave the files alone whatever was
        // typed.
        bool ok;
        std::vector<std::string> after;
        const char* error = nullptr; // the standard error box's text, when one must show
    };
    const Row rows[] = {
        // onto an existing catalog: refused and reported, both files stay as they were
        {"A(c).qvl",
         "B(c).qvl",
         true,
         {"A(c).qvl", "B(c).qvl"},
         "Cannot rename file A(c).qvl to B(c).qvl: File exists."},
        {"A(c).qvl", "Holiday(c).qvl", false, {"A(c).qvl", "B(c).qvl"}}, // Cancel
        {"A(c).qvl", "Holiday(c).qvl", true, {"B(c).qvl", "Holiday(c).qvl"}},
        {"Holiday(c).qvl", "Holiday", true, {"B(c).qvl"}}, // no extension: no longer a disk
    };
    for (const Row& r : rows) {
        select(r.select);
        QString shown;
        QString error;
        // The answer is set up before Button7Click, because that call does not return until the
        // dialog has closed. A failed ASSERT_NE in here leaves only the lambda.
        test::when_modal([&](QWidget* w) {
            auto* dialog = qobject_cast<TForm5*>(w);
            ASSERT_NE(dialog, nullptr);
            shown = dialog->Edit1->text();
            // Enter and Escape do not close it.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(dialog, &enter);
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(dialog, &escape);
            EXPECT_TRUE(dialog->isVisible());
            dialog->Edit1->setText(r.type);
            (r.ok ? dialog->Button1 : dialog->Button2)->click();
        });
        // when_modal deals with the rename dialog; this watch waits for the error box that can
        // follow it. The two do not clash, since the watch ignores windows that are not a
        // QMessageBox.
        ErrorBoxWatch watch(&error);
        Form1->Button7Click();
        EXPECT_EQ(shown.toStdString(), r.select);
        EXPECT_EQ(list_items(), r.after) << r.type;
        // The text is compared for rows without an error too, so an unexpected box fails the test.
        EXPECT_EQ(error.toStdString(), r.error ? r.error : "") << r.type;
        EXPECT_FALSE(Form5->isVisible());
    }
    // The contents show which file is which: B(c).qvl was not overwritten by the refused rename,
    // and Holiday still holds what A(c).qvl did. Holiday is removed by hand because clear_catalogs
    // no longer finds it without the extension.
    EXPECT_EQ(test::read_file("B(c).qvl"), "second\r\n");
    EXPECT_EQ(test::read_file("Holiday"), "first\r\n");
    ::unlink("Holiday");

    // Nothing selected: nothing at all happens (no dialog).
    Form1->ListBox1->select_row(-1);
    Form1->Button7Click();
    EXPECT_FALSE(Form5->isVisible());
    clear_catalogs();
}

TEST(DiskList, ANameThatIsNotUtf8IsShownReadablyAndKeptWhereLeftAsShown) {
    // A FAT label with a code-page byte gives such names: the file name is the only record of
    // which disk the catalog describes.
    clear_catalogs();
    // The byte E9 followed by "(" is not valid UTF-8. It is shown as an accented e, while the name
    // on disk keeps the single byte.
    const std::string latin = "caf\xe9(c).qvl";
    test::write_file(latin, "first\r\n");
    Form1->FillList();

    struct Row {
        // Only a label for the failure trace, not a file name.
        const char* name;
        std::function<void(QLineEdit*)> edit; // what the user does to the text shown
        std::string after;                    // the file's name afterwards
    };
    const Row rows[] = {
        {"left as shown", [](QLineEdit*) {}, latin},
        {"typed over and back",
         [](QLineEdit* e) {
             // The text ends up equal to what was shown, so the original bytes must be kept even
             // though the field was changed in between.
             e->setText(e->text() + "x");
             e->setText(e->text().chopped(1));
         },
         latin},
        {"a word inserted: the untouched bytes stay",
         [](QLineEdit* e) {
             // The cursor counts characters, not bytes: position 4 is just after the accented
             // letter and before "(".
             e->setCursorPosition(4);
             e->insert(" noir"); // as typing inserts it at the cursor
         },
         "caf\xe9 noir(c).qvl"},
        {"an accented letter typed: UTF-8",
         [](QLineEdit* e) {
             // The file is now "caf\xe9 noir(c).qvl". The new letter goes in as the two bytes C3
             // A9 next to the old single E9, so one name holds the same letter in both encodings.
             e->setCursorPosition(4);
             e->insert(QString::fromUtf8("\xc3\xa9"));
         },
         "caf\xe9\xc3\xa9 noir(c).qvl"},
        {"a new name", [](QLineEdit* e) { e->setText("Holiday(c).qvl"); }, "Holiday(c).qvl"},
    };
    // Follows the file's name in raw bytes from row to row, because the list items are matched by
    // those bytes and not by the readable text.
    std::string current = latin;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        select(current);
        QString shown, error;
        test::when_modal([&](QWidget* w) {
            auto* dialog = qobject_cast<TForm5*>(w);
            ASSERT_NE(dialog, nullptr);
            shown = dialog->Edit1->text();
            r.edit(dialog->Edit1);
            dialog->Button1->click();
        });
        // No box is expected in any row; the watch is there so that one would be closed and
        // reported below instead of blocking the click.
        ErrorBoxWatch watch(&error);
        Form1->Button7Click();
        EXPECT_EQ(shown, readable_file_name(current));
        // A single item means that the file was renamed and no copy stayed under the old name.
        EXPECT_EQ(list_items(), std::vector<std::string>{r.after});
        EXPECT_EQ(test::read_file(r.after), "first\r\n");
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        current = r.after;
    }
    EXPECT_EQ(readable_file_name(latin), QString::fromUtf8("caf\xc3\xa9(c).qvl"));
    clear_catalogs();
}

TEST(DiskList, EnterWithoutSelectionAndBackspaceAtTheDiskListOnlyRefill) {
    clear_catalogs();
    test::write_file("A(c).qvl", "");
    Form1->FillList();
    Form1->ListBox1->select_row(-1);
    // 13 is Enter and 8 is Backspace. With no row selected there is nothing to open, and with an
    // empty path there is no level to go up to.
    Form1->ListBox1KeyPress(13);
    Form1->ListBox1KeyPress(8);
    EXPECT_TRUE(Form1->browse_path_empty());
    EXPECT_EQ(list_items(), std::vector<std::string>{"A(c).qvl"});
    clear_catalogs();
}

namespace {
// An object whose handler of one event throws, as a handler that fails does.
class Thrower : public QObject {
  public:
    // Only a User event throws; other events take the normal QObject path, so the object can be
    // created and destroyed as usual.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("Cannot create file /x/y");
        return QObject::event(e);
    }
};
} // namespace

TEST(StandardErrorBox, AnExceptionFromAHandlerIsShownAndTheProgramGoesOn) {
    Thrower thrower;
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The box is modal and opens inside sendEvent below, so its answer has to be prepared first.
    // Its properties are copied before accept ends it.
    test::when_modal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        box->accept();
    });
    // Delivered through the application object, as the event loop delivers every event; the
    // event counts as dealt with, so nothing hands it on.
    QEvent event(QEvent::User);
    // Reaching this check at all means the exception was caught on the way: otherwise it would
    // leave sendEvent and end the test.
    EXPECT_TRUE(QApplication::sendEvent(&thrower, &event));
    EXPECT_EQ(caption, "Quillvane V3.0");
    // The thrown message has no full stop; the box adds one.
    EXPECT_EQ(text, "Cannot create file /x/y.");
    EXPECT_EQ(icon, QMessageBox::Critical);
}
