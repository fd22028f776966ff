// Quillvane tests: "&Add" of the Add Disk dialog from end to end, opened from the main window as
// a user opens it: the scan of the chosen drive with the progress window's captions, "&Add" off
// while it runs, "&Done" during the scan taking effect when it has ended, and the "Error" box of
// a disk that cannot be read.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "browser/Unit1.h"
#include "catalog/catalog_file.h"
#include "formlib/sorted_list_box.h"
#include "platform/drives.h"
#include "scan/Unit2.h"
#include "scan/Unit3.h"
#include "support/modal.h"
#include "support/scan_drive.h"
#include "support/test_files.h"

using namespace qv;

namespace {

// While it lives, calls `answer` once for the first message box that shows above the dialog.
class MessageBoxWatch {
  public:
    explicit MessageBoxWatch(std::function<void(QMessageBox*)> answer) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                timer_.stop();
                answer(box);
            }
        });
        timer_.start();
    }

  private:
    QTimer timer_;
};

// The catalogs in the catalog directory that were not in `before`, removed.
std::vector<std::string> take_new_catalogs(const std::vector<std::string>& before) {
    std::vector<std::string> added;
    for (const std::string& name : find_catalog_files())
        if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(name);
    return added;
}

} // namespace

// The scanned drive is a folder of its own, bind mounted: a drive of the picker, small enough to
// scan at once.
TEST(AddDisk, AddScansTheDriveWithItsCaptionsAndDoneDuringTheScanClosesAfterIt) {
    test::BoundScanDrive bound(20);
    if (!bound.drive()) GTEST_SKIP() << bound.why();
    const Drive* drive = &*bound.drive();
    const std::vector<std::string> before = find_catalog_files();

    // Seen from inside the scan, when the progress window has been shown.
    struct During {
        bool seen = false;
        bool add_enabled = true;
        bool dialog_open_after_done = false;
        QString datafile, serial, add_caption, done_caption;
    } during;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (during.seen || !Form3->isVisible()) return;
        during.seen = true;
        during.datafile = Form3->Label2->text();
        during.serial = Form3->Label3->text();
        during.add_enabled = Form2->Button1->isEnabled();
        during.add_caption = Form2->Button1->text();
        during.done_caption = Form2->Button2->text();
        Form2->Button2->click(); // "&Done" while the scan runs
        during.dialog_open_after_done = Form2->isVisible();
    });
    bool add_enabled_after = false;
    test::when_modal([&](QWidget* w) {
        ASSERT_EQ(w, Form2);
        Form2->DriveComboBox1->refresh();
        Form2->DriveComboBox1->set_drive(drive->letter);
        ASSERT_EQ(Form2->DriveComboBox1->Drive(), drive->letter);
        look.start();
        Form2->Button1->click(); // "&Add": returns when the scan has ended
        look.stop();
        add_enabled_after = Form2->Button1->isEnabled();
    });
    Form1->Button1Click(); // "Add Disk", which returns when the dialog has closed

    ASSERT_TRUE(during.seen) << "the progress window was never shown";
    EXPECT_EQ(during.add_caption, "&Add");
    EXPECT_EQ(during.done_caption, "&Done");
    EXPECT_FALSE(during.add_enabled);
    EXPECT_TRUE(during.dialog_open_after_done);
    EXPECT_TRUE(add_enabled_after);
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_FALSE(Form3->isVisible());

    const std::vector<std::string> added = take_new_catalogs(before);
    ASSERT_EQ(added.size(), 1u);
    const std::string catalog = added[0];
    EXPECT_EQ(during.datafile.toStdString(), "Datafile: " + catalog);
    EXPECT_TRUE(during.serial.startsWith("Serial: ")) << during.serial.toStdString();
    const std::string letter(1, char(drive->letter - 'a' + 'A'));
    EXPECT_EQ(catalog.substr(catalog.size() - 7), "(" + std::string(1, drive->letter) + ").qvl");
    const std::vector<std::string> lines = test::split_crlf(test::read_file(catalog));
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines.front(), letter + ":\\file0.txt");
    // The main window lists the new disk.
    const std::vector<std::string> listed = Form1->ListBox1->items()->items();
    EXPECT_NE(std::find(listed.begin(), listed.end(), catalog), listed.end());
    ::unlink(catalog.c_str());
    Form1->FillList();
}

TEST(AddDisk, ADiskThatCannotBeReadShowsTheErrorBoxWithOkAndCancelAndTheDialogStays) {
    // A letter no mounted drive has: its volume cannot be queried.
    char letter = 0;
    Form2->DriveComboBox1->refresh();
    for (char l = 'z'; l >= 'd' && !letter; --l)
        if (Form2->DriveComboBox1->findData(QVariant(int(l))) < 0) letter = l;
    ASSERT_NE(letter, 0);
    const std::vector<std::string> before = find_catalog_files();

    struct Box {
        bool seen = false;
        QString title, text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon = QMessageBox::Critical;
    } box;
    bool open_after_box = false, add_enabled_after = false;
    test::when_modal([&](QWidget* w) {
        ASSERT_EQ(w, Form2);
        Form2->DriveComboBox1->addItem(QStringLiteral("%1:").arg(QLatin1Char(letter)),
                                       QVariant(int(letter)));
        Form2->DriveComboBox1->set_drive(letter);
        MessageBoxWatch watch([&](QMessageBox* b) {
            box = {true, b->windowTitle(), b->text(), b->standardButtons(), b->icon()};
            b->button(QMessageBox::Ok)->click();
        });
        Form2->Button1->click(); // "&Add"
        open_after_box = Form2->isVisible();
        add_enabled_after = Form2->Button1->isEnabled();
        Form2->Button2->click(); // "&Done"
    });
    Form1->Button1Click();
    Form2->DriveComboBox1->refresh();

    ASSERT_TRUE(box.seen) << "no message box";
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.text, "Unable to read disk");
    EXPECT_EQ(box.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_TRUE(open_after_box);
    EXPECT_TRUE(add_enabled_after);
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_TRUE(take_new_catalogs(before).empty());
}
