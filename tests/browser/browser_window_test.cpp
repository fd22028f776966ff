// Quillvane tests: browsing catalogs in the main window and exporting its list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTextEdit>
#include <QTimer>
#include <climits>
#include <filesystem>
#include <functional>

#include "browser/Unit1.h"
#include "browser/work_catalog.h"
#include "catalog/catalog_file.h"
#include "formlib/list_export.h"
#include "formlib/sorted_list_box.h"
#include "support/locales.h"
#include "support/modal.h"
#include "support/test_files.h"

using qv::test::kWorkCatalog;

using namespace qv;
using Items = std::vector<std::string>;

namespace {

Items items() {
    return Form1->ListBox1->items()->items();
}
std::string caption() {
    return Form1->Label1->text().toStdString();
}

void select(const std::string& item) {
    const Items all = items();
    auto at = std::find(all.begin(), all.end(), item);
    ASSERT_NE(at, all.end()) << item;
    Form1->ListBox1->select_row(int(at - all.begin()));
}

void open(const std::string& item) {
    select(item);
    Form1->ListBox1DblClick();
}

void press(Qt::Key key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(Form1->ListBox1, &event);
}

std::string current_dir() {
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? buf : "";
}

// Back to the disk list of an empty catalog directory, the check marks as at start.
class MainWindow : public ::testing::Test {
  protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        while (!Form1->browse_path_empty())
            Form1->Button6Click();
        for (const std::string& name : find_catalog_files())
            ::unlink(name.c_str());
        Form1->ExportFiles1->setChecked(true);
        Form1->IncludeFolders1->setChecked(true);
        Form1->FullPathNames1->setChecked(false);
        Form1->FillList();
    }
};

TEST_F(MainWindow, WalksTheExampleDiskAndBack) {
    test::write_file("WORK(c).qvl", kWorkCatalog);
    test::write_file("OTHER(d).qvl", "D:\\x\r\n");
    Form1->FillList();
    EXPECT_EQ(items(), (Items{"OTHER(d).qvl", "WORK(c).qvl"}));

    open("WORK(c).qvl");
    EXPECT_EQ(caption(), "C:\\");
    EXPECT_EQ(items(), (Items{"autoexec.bat", "backup.r00\\", "docs\\", "games\\"}));

    select("docs\\");
    press(Qt::Key_Return); // Enter opens like a double click
    EXPECT_EQ(caption(), "C:\\docs\\");
    EXPECT_EQ(items(), (Items{"letter.txt", "old.zip\\", "setup.cab\\"}));

    open("old.zip\\");
    EXPECT_EQ(caption(), "C:\\docs\\old.zip\\");
    EXPECT_EQ(items(), (Items{"2019\\", "readme.txt"}));

    // A file does not open, and nothing selected opens nothing: the list stays as it is.
    open("readme.txt");
    EXPECT_EQ(caption(), "C:\\docs\\old.zip\\");
    Form1->ListBox1->select_row(-1);
    Form1->ListBox1DblClick();
    EXPECT_EQ(items(), (Items{"2019\\", "readme.txt"}));

    press(Qt::Key_Backspace); // Backspace goes up like "&Parent"
    EXPECT_EQ(caption(), "C:\\docs\\");
    Form1->Button6Click();
    EXPECT_EQ(caption(), "C:\\");
    Form1->Button6Click();
    EXPECT_TRUE(Form1->browse_path_empty());
    EXPECT_EQ(caption(), "Scanned Disks:");
    EXPECT_EQ(items(), (Items{"OTHER(d).qvl", "WORK(c).qvl"}));
    Form1->Button6Click(); // at the disk list: only refills
    EXPECT_EQ(caption(), "Scanned Disks:");
}

struct WalkCase {
    const char* name;
    const char* catalog;
    std::vector<const char*> opens; // after the catalog itself
    const char* caption;
    Items items;
};

void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << c.name;
}

class Walks : public MainWindow, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(Walks, ListTheLevelReached) {
    const WalkCase& c = GetParam();
    test::write_file("D(c).qvl", c.catalog);
    Form1->FillList();
    open("D(c).qvl");
    for (const char* item : c.opens)
        open(item);
    EXPECT_EQ(caption(), c.caption);
    EXPECT_EQ(items(), c.items);
}

const WalkCase kWalks[] = {
    {"WinBesideWindows",
     "C:\\WIN\\\r\nC:\\WIN\\a.txt\r\nC:\\WINDOWS\\\r\nC:\\WINDOWS\\b.txt\r\n",
     {"WIN\\"},
     "C:\\WIN\\",
     {"a.txt"}},
    {"PrefixIgnoresLetterCase",
     "C:\\WINDOWS\\\r\nc:\\windows\\x\r\nC:\\WINDOWS\\AUTOEXEC.BAT\r\n",
     {"WINDOWS\\"},
     "C:\\WINDOWS\\",
     {"AUTOEXEC.BAT", "x"}},
    {"LevelZeroLinesNeverListed", "C:\\a\r\n\r\nC:\\\r\nC:\\b\\\r\n", {}, "C:\\", {"a", "b\\"}},
    {"UnknownFirstLine", "Unknown\\\r\nC:\\a\r\nC:\\b\\\r\n", {}, "Unk", {}},
    {"LastLineWithoutLineEndKeepsItsLastCharacter",
     "C:\\docs\\\r\nC:\\docs\\notes.txt",
     {"docs\\"},
     "C:\\docs\\",
     {"notes.txt"}},
    {"RepeatedLineListedTwice", "C:\\x\r\nC:\\x\r\n", {}, "C:\\", {"x", "x"}},
};

INSTANTIATE_TEST_SUITE_P(Browse, Walks, ::testing::ValuesIn(kWalks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindow, DiskListIgnoresLetterCaseInTheCollationOfLcCollate) {
    ASSERT_EQ(test::provide_test_locales(), std::vector<std::string>{});
    for (const std::string& item : test::kListItems)
        test::write_file(item + ".qvl", "C:\\\r\n");
    for (const test::LocaleOrder& row : test::kListOrders) {
        test::UserLocale use(row.lang, row.lc_collate, row.lc_all, row.lc_messages);
        Form1->FillList();
        Items expected;
        for (const std::string& item : row.order)
            expected.push_back(item + ".qvl");
        EXPECT_EQ(items(), expected) << describe(row);
        // An item added on its own goes where the whole list's sort puts it.
        SortedListModel one_by_one;
        for (const std::string& item : test::kListItems)
            one_by_one.add_item(item + ".qvl");
        EXPECT_EQ(one_by_one.items(), expected) << describe(row);
    }
}

TEST_F(MainWindow, CatalogDeletedWhileOpenListsNothingAndParentLeadsBack) {
    test::write_file("WORK(c).qvl", kWorkCatalog);
    Form1->FillList();
    open("WORK(c).qvl");
    open("docs\\");
    ASSERT_TRUE(remove_catalog_file("WORK(c).qvl"));
    Form1->FillList();
    EXPECT_EQ(items(), Items{});
    EXPECT_EQ(caption(), "docs\\"); // no first line, so no drive root
    Form1->Button6Click();
    EXPECT_EQ(items(), Items{});
    Form1->Button6Click();
    EXPECT_EQ(caption(), "Scanned Disks:");
    EXPECT_EQ(items(), Items{});
}

// Answers the save dialog with path; `offered` receives the name it offered first.
// cancel: the name is typed as before, and then the dialog is cancelled instead.
void answer_save_dialog(const QString& path, QString* offered = nullptr,
                        std::function<void(QWidget*)> then = {}, bool cancel = false) {
    test::when_modal([=](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        if (offered) *offered = dialog->selectedFiles().value(0);
        // A message box that accepting brings up (it runs inside accept()): answered by
        // `then`, or else a failure, and closed so that the test goes on.
        auto* watcher = new QTimer(dialog);
        watcher->setInterval(10);
        QObject::connect(watcher, &QTimer::timeout, [watcher, then] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            watcher->stop();
            if (then) {
                then(box);
            } else {
                ADD_FAILURE() << "unexpected box: " << box->text().toStdString();
                box->reject();
            }
        });
        watcher->start();
        // Typed into the name field, as a user does (selectFile leaves a focused field alone).
        // The dialog reads its folder in the background and then selects the name it was
        // offered, which would overwrite what was typed: type again until it stays.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        QElapsedTimer clock;
        clock.start();
        int steady = 0;
        while (steady < 10 && clock.elapsed() < 5000) {
            if (name->text() != path) {
                name->setText(path);
                steady = 0;
            } else {
                ++steady;
            }
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // What the dialog's views still have selected (the offered name) would win over it.
        for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>())
            if (view->selectionModel()) view->selectionModel()->clearSelection();
        EXPECT_EQ(dialog->selectedFiles().value(0), path);
        if (cancel)
            dialog->reject(); // as the Cancel button, with the name in the field
        else
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, as the Save button
        delete watcher;
        if (dialog->isVisible()) dialog->reject();
    });
}

// Runs a handler as a click from the event loop runs it: through the application object,
// which shows an exception that escapes the handler in the standard error box.
void run_from_event_loop(void (TForm1::*handler)()) {
    bool done = false;
    QMetaObject::invokeMethod(Form1, handler, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        Form1, [&] { done = true; }, Qt::QueuedConnection);
    for (int i = 0; i < 1000 && !done; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Answers the next message box (other modal windows are left alone), keeping its text.
void answer_next_message_box(QString* text) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        timer->stop();
        timer->deleteLater();
        *text = box->text();
        box->accept();
    });
    timer->start();
}

struct FileCase {
    bool files, folders, full_paths;
    const char* folder_level; // what a folder level exports
    const char* disk_list;    // what the disk list exports
};

TEST_F(MainWindow, ExportsToFileByteForByteForEveryCombinationOfMarks) {
    const FileCase cases[] = {
        {true, true, false, "autoexec.bat\r\nbackup.r00\\\r\ndocs\\\r\ngames\\\r\n",
         "OTHER(d).qvl\r\nWORK(c).qvl\r\n"},
        {true, false, false, "autoexec.bat\r\n", "OTHER(d).qvl\r\nWORK(c).qvl\r\n"},
        {false, true, false, "backup.r00\\\r\ndocs\\\r\ngames\\\r\n",
         "OTHER(d).qvl\r\nWORK(c).qvl\r\n"},
        {false, false, false, "", "OTHER(d).qvl\r\nWORK(c).qvl\r\n"},
        {true, true, true, "C:\\autoexec.bat\r\nC:\\backup.r00\\\r\nC:\\docs\\\r\nC:\\games\\\r\n",
         "Scanned Disks:OTHER(d).qvl\r\nScanned Disks:WORK(c).qvl\r\n"},
        {true, false, true, "C:\\autoexec.bat\r\n",
         "Scanned Disks:OTHER(d).qvl\r\nScanned Disks:WORK(c).qvl\r\n"},
        {false, true, true, "C:\\backup.r00\\\r\nC:\\docs\\\r\nC:\\games\\\r\n",
         "Scanned Disks:OTHER(d).qvl\r\nScanned Disks:WORK(c).qvl\r\n"},
        {false, false, true, "", "Scanned Disks:OTHER(d).qvl\r\nScanned Disks:WORK(c).qvl\r\n"},
    };
    test::write_file("WORK(c).qvl", kWorkCatalog);
    test::write_file("OTHER(d).qvl", "D:\\x\r\n");
    test::TempDir out("qvexport");
    const std::string catalog_dir = current_dir();
    int n = 0;
    for (const FileCase& c : cases) {
        Form1->ExportFiles1->setChecked(c.files);
        Form1->IncludeFolders1->setChecked(c.folders);
        Form1->FullPathNames1->setChecked(c.full_paths);
        for (bool disk_list : {false, true}) {
            Form1->FillList();
            if (!disk_list) open("WORK(c).qvl");
            const std::string path = out / ("list" + std::to_string(n++) + ".txt");
            answer_save_dialog(QString::fromStdString(path));
            Form1->ExportListtoFile1Click();
            EXPECT_EQ(test::read_file(path), disk_list ? c.disk_list : c.folder_level)
                << "files " << c.files << " folders " << c.folders << " full " << c.full_paths
                << " disk list " << disk_list;
            while (!Form1->browse_path_empty())
                Form1->Button6Click();
        }
    }
    // Saving in another folder leaves the catalog directory where it was.
    EXPECT_EQ(current_dir(), catalog_dir);
    EXPECT_EQ(items(), (Items{"OTHER(d).qvl", "WORK(c).qvl"}));
}

TEST_F(MainWindow, SaveDialogOffersTheLastNameAndConfirmsAnOverwrite) {
    test::write_file("WORK(c).qvl", kWorkCatalog);
    Form1->FillList();
    test::TempDir out("qvexport");
    const QString path = QString::fromStdString(out / "disks.TXT");
    QString offered;
    answer_save_dialog(path);
    Form1->ExportListtoFile1Click();
    EXPECT_EQ(test::read_file(path.toStdString()), "WORK(c).qvl\r\n");
    QFileDialog* dialog = Form1->findChild<QFileDialog*>("SaveDialog1");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameFilters(), QStringList({"All Files (*.*)", "Text Files (*.TXT)"}));
    EXPECT_EQ(dialog->defaultSuffix(), "");
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));

    // The file exists now: the dialog asks; "No" keeps the file as it is and nothing is
    // written, the dialog then being cancelled.
    test::write_file(path.toStdString(), "keep me");
    QString question;
    answer_save_dialog(path, &offered, [&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        question = box->text();
        box->button(QMessageBox::No)->click();
    });
    Form1->ExportListtoFile1Click();
    EXPECT_EQ(offered, path);
    EXPECT_TRUE(question.contains("disks.TXT")) << question.toStdString();
    EXPECT_EQ(test::read_file(path.toStdString()), "keep me");

    // "Yes" replaces it.
    answer_save_dialog(path, nullptr, [](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) box->button(QMessageBox::Yes)->click();
    });
    Form1->ExportListtoFile1Click();
    EXPECT_EQ(test::read_file(path.toStdString()), "WORK(c).qvl\r\n");
}

TEST_F(MainWindow, FileThatCannotBeCreatedShowsTheErrorBoxAndWritesNothing) {
    test::write_file("WORK(c).qvl", kWorkCatalog);
    Form1->FillList();
    test::TempDir out("qvexport");
    const std::string path = out / "missing-folder/list.txt";
    answer_save_dialog(QString::fromStdString(path));
    // The handler itself throws the error ...
    EXPECT_THROW(
        {
            try {
                Form1->ExportListtoFile1Click();
            } catch (const ExportError& e) {
                EXPECT_EQ(std::string(e.what()), "Cannot create file " + path);
                throw;
            }
        },
        ExportError);
    // ... which the application shows in its standard error box when a click runs it.
    QString text;
    answer_save_dialog(QString::fromStdString(path));
    answer_next_message_box(&text);
    run_from_event_loop(&TForm1::ExportListtoFile1Click);
    EXPECT_EQ(text.toStdString(), "Cannot create file " + path + ".");
    EXPECT_FALSE(test::exists(path));
}

TEST_F(MainWindow, CancellingTheSaveDialogWritesNothing) {
    test::write_file("WORK(c).qvl", kWorkCatalog);
    Form1->FillList();
    test::TempDir out("qvexport");
    // A name chosen in the dialog, of a file there and of a new one, and then Cancel.
    const std::string there = out / "disks.txt";
    test::write_file(there, "keep me");
    for (const std::string& path : {there, out / "new.txt"}) {
        answer_save_dialog(QString::fromStdString(path), nullptr, {}, /*cancel=*/true);
        Form1->ExportListtoFile1Click();
        EXPECT_EQ(test::read_file(there), "keep me");
        EXPECT_FALSE(test::exists(out / "new.txt"));
    }
}

TEST_F(MainWindow, ExportsToTheClipboardWithCrLfAfterEveryLine) {
    test::write_file("WORK(c).qvl", kWorkCatalog);
    Form1->FillList();
    open("WORK(c).qvl");
    open("docs\\");
    Form1->FullPathNames1->setChecked(true);
    Form1->ExportFiles1->setChecked(false);
    Form1->ExportListtoClipboard1Click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              "C:\\docs\\old.zip\\\r\nC:\\docs\\setup.cab\\\r\n");
    Form1->IncludeFolders1->setChecked(false);
    Form1->ExportListtoClipboard1Click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "");
}

TEST_F(MainWindow, CheckMarksOnlyToggle) {
    test::write_file("WORK(c).qvl", kWorkCatalog);
    Form1->FillList();
    open("WORK(c).qvl");
    const Items before = items();
    for (QAction* mark : {Form1->ExportFiles1, Form1->IncludeFolders1, Form1->FullPathNames1}) {
        const bool was = mark->isChecked();
        mark->trigger();
        EXPECT_NE(mark->isChecked(), was) << mark->text().toStdString();
        mark->trigger();
        EXPECT_EQ(mark->isChecked(), was);
    }
    EXPECT_EQ(items(), before);
    EXPECT_EQ(caption(), "C:\\");
}

TEST_F(MainWindow, PrintingWithoutADefaultPrinterShowsTheErrorBox) {
    test::write_file("WORK(c).qvl", kWorkCatalog);
    Form1->FillList();
    open("WORK(c).qvl");
    QString text;
    answer_next_message_box(&text);
    run_from_event_loop(&TForm1::ExportListtoPrint1Click);
    EXPECT_EQ(text, "There is no default printer.");
    // The hidden box holds the lines it was to print, and stays disabled and hidden.
    EXPECT_EQ(Form1->RichEdit1->toPlainText(), "autoexec.bat\nbackup.r00\\\ndocs\\\ngames\\");
    EXPECT_FALSE(Form1->RichEdit1->isEnabled());
    EXPECT_FALSE(Form1->RichEdit1->isVisibleTo(Form1));
    EXPECT_EQ(items(), (Items{"autoexec.bat", "backup.r00\\", "docs\\", "games\\"}));
}

} // namespace
