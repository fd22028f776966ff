// Quillvane tests: the Add Disk dialog's "Look inside compressed archives" box: off at first
// start, open only while "Scan Archives" is on, and kept across runs in the program's settings.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSettings>
#include <memory>

#include "formlib/main_window_placement.h"
#include "formlib/placement.h"
#include "scan/Unit2.h"

namespace {

bool stored_state() {
    std::unique_ptr<QSettings> store(qv::open_placement_store(qv::program_file_name()));
    return store->value(QStringLiteral("TForm2/LookInsideCompressed"), false).toBool();
}

TEST(AddDiskLookInside, OffAtFirstStartOpenOnlyWithScanArchivesAndKeptAcrossRuns) {
    ASSERT_NE(Form2, nullptr);
    QCheckBox* box = Form2->CheckBox2;
    EXPECT_EQ(box->text(), QStringLiteral("&Look inside compressed archives"));
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(box->isEnabled());

    // One row below "Scan Archives", above the buttons.
    EXPECT_GE(box->y(), Form2->CheckBox1->y() + Form2->CheckBox1->sizeHint().height());
    EXPECT_LE(box->y() + box->sizeHint().height(), Form2->Button1->y());

    Form2->CheckBox1->setChecked(false);
    EXPECT_FALSE(box->isEnabled());
    Form2->CheckBox1->setChecked(true);
    EXPECT_TRUE(box->isEnabled());

    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(stored_state());
    {
        TForm2 next_run;
        EXPECT_TRUE(next_run.CheckBox2->isChecked());
    }
    box->click();
    EXPECT_FALSE(stored_state());
    {
        TForm2 next_run;
        EXPECT_FALSE(next_run.CheckBox2->isChecked());
    }
}

} // namespace
