// Quillvane tests: the main window's placement record across runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QWidget>
#include <memory>

#include "formlib/main_window_placement.h"
#include "formlib/placement.h"

using namespace qv;

namespace {

// Checks that a window's position and show state survive from one run to the next through a
// QSettings record, and how stored values are interpreted on reading. Two tests simulate whole
// runs: a window is shown, changed and closed, then a second window must come up with what the
// first one saved. The other two write records by hand and pass them to read_placement. The tests
// share one store under this program name, and a closing window leaves a record behind, so each
// test clears the store before it starts.
const QString kProgram = QStringLiteral("placement-test");

void clear_record() {
    std::unique_ptr<QSettings> s(open_placement_store(kProgram));
    s->clear();
    s->sync();
}

// Replaces the whole record instead of adding to it, so a value from an earlier table row cannot
// leak into the next one. An empty list leaves no record at all.
void write_values(std::initializer_list<std::pair<const char*, const char*>> values) {
    clear_record();
    std::unique_ptr<QSettings> s(open_placement_store(kProgram));
    s->beginGroup("TForm1");
    for (auto& [k, v] : values)
        s->setValue(k, QString::fromUtf8(v));
    s->endGroup();
    s->sync();
}

// One run of the program: a window with its placement component, shown.
struct ProgramRun {
    ProgramRun() : window(new QWidget) {
        window->resize(506, 273);
        window->move(40, 50);
        placement = new FormPlacement(window.get(), kProgram);
        window->show();
    }
    ~ProgramRun() { window->close(); }
    std::unique_ptr<QWidget> window;
    FormPlacement* placement;
};

} // namespace

TEST(Placement, RoundTripAcrossTwoRuns) {
    clear_record();
    QRect outer;
    {
        ProgramRun first;
        first.window->setGeometry(120, 130, 600, 400);
        // Must be read while the window is still open and normal, because the record is compared
        // with the frame's rectangle, not the client area's.
        outer = first.window->frameGeometry();
        first.window->close(); // saves
    }
    std::unique_ptr<QSettings> s(open_placement_store(kProgram));
    s->beginGroup("TForm1");
    EXPECT_EQ(s->value("ShowCmd").toString(), "1");
    // The outer rectangle: left, top, right, bottom.
    EXPECT_EQ(s->value("NormPos").toString(), QStringLiteral("%1,%2,%3,%4")
                                                  .arg(outer.left())
                                                  .arg(outer.top())
                                                  .arg(outer.left() + outer.width())
                                                  .arg(outer.top() + outer.height()));
    EXPECT_EQ(s->value("Visible").toString(), "0");
    EXPECT_TRUE(s->contains("Flags"));
    EXPECT_TRUE(s->contains("MinMaxPos"));
    s->endGroup();

    ProgramRun second;
    // geometry() excludes the frame while NormPos includes it, so on a platform that draws frames
    // this also checks that restoring takes the frame off again. Without a frame the record would
    // read 120,130,720,530: right is left plus width, one more than QRect::right() returns.
    EXPECT_EQ(second.window->geometry(), QRect(120, 130, 600, 400));
    EXPECT_FALSE(second.window->isMaximized());
}

TEST(Placement, MaximizedStaysMaximizedWithItsNormalRectangle) {
    clear_record();
    const QRect normal(100, 100, 640, 480);
    QRect outer;
    {
        ProgramRun first;
        first.window->setGeometry(normal);
        outer = first.window->frameGeometry();
        first.window->showMaximized();
        QApplication::processEvents();
        // Stops the test here if maximizing had no effect, since the checks below would then say
        // nothing about a maximized window.
        ASSERT_NE(first.window->geometry(), normal) << "the platform did not maximize";
        first.window->close();
    }
    // The record keeps the rectangle the window had before it was maximized, not the screen's.
    {
        std::unique_ptr<QSettings> s(open_placement_store(kProgram));
        s->beginGroup("TForm1");
        EXPECT_EQ(s->value("ShowCmd").toString(), "3");
        EXPECT_EQ(s->value("NormPos").toString(), QStringLiteral("%1,%2,%3,%4")
                                                      .arg(outer.left())
                                                      .arg(outer.top())
                                                      .arg(outer.left() + outer.width())
                                                      .arg(outer.top() + outer.height()));
    }
    ProgramRun second;
    EXPECT_TRUE(second.window->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(second.window->normalGeometry(), normal);
    // Restored from maximized, the window takes that rectangle again.
    second.window->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(second.window->geometry(), normal);
}

TEST(Placement, RestoreRulesForStoredValues) {
    // rect is left, top, right, bottom and is compared only when applies is true, so rows
    // expecting no rectangle leave it empty.
    struct Row {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> values;
        bool applies;
        std::array<int, 4> rect;
        ShowState show;
    };
    // The current rectangle passed to read_placement, which fills in for numbers the record lacks.
    // For "5,x" the left is 5, the unreadable top becomes 20, and the absent right and bottom
    // become 110 and 220.
    const std::array<int, 4> now{10, 20, 110, 220};
    const Row rows[] = {
        {"no record", {}, false, {}, ShowState::Normal},
        {"normal",
         {{"NormPos", "1,2,300,400"}, {"ShowCmd", "1"}},
         true,
         {1, 2, 300, 400},
         ShowState::Normal},
        {"left not less than right", {{"NormPos", "300,2,300,400"}}, false, {}, ShowState::Normal},
        {"missing numbers default to the window's",
         {{"NormPos", "5,x"}},
         true,
         {5, 20, 110, 220},
         ShowState::Normal},
        {"MinMaxPos alone applies the current rectangle",
         {{"MinMaxPos", "-1,-1,-1,-1"}},
         true,
         now,
         ShowState::Normal},
        {"maximized", {{"ShowCmd", "3"}}, false, {}, ShowState::Maximized},
        {"minimized 2", {{"ShowCmd", "2"}}, false, {}, ShowState::Minimized},
        {"minimized 6", {{"ShowCmd", "6"}}, false, {}, ShowState::Minimized},
        {"restore 9", {{"ShowCmd", "9"}}, false, {}, ShowState::Normal},
        {"unknown show state", {{"ShowCmd", "7"}}, false, {}, ShowState::Normal},
        {"not numeric", {{"ShowCmd", "max"}}, false, {}, ShowState::Normal},
    };
    for (const Row& r : rows) {
        write_values(r.values);
        std::unique_ptr<QSettings> s(open_placement_store(kProgram));
        PlacementRestore got = read_placement(*s, 0, now);
        EXPECT_EQ(got.normal.has_value(), r.applies) << r.name;
        // A row that wrongly yields no rectangle has already failed above; this guard keeps the
        // empty optional from being dereferenced, so the remaining rows still run.
        if (r.applies && got.normal) {
            EXPECT_EQ(*got.normal, r.rect) << r.name;
        }
        EXPECT_EQ(got.show, r.show) << r.name;
    }
    clear_record();
}

TEST(Placement, TheRecordIsKeyedByTheProgramFileName) {
    clear_record();
    write_values({{"NormPos", "1,2,600,500"}});
    // The stored rectangle is valid, with left 1 below right 600, so finding none under another
    // name shows that the two names do not share a record.
    std::unique_ptr<QSettings> other(open_placement_store("another-name"));
    EXPECT_FALSE(read_placement(*other, 0, {0, 0, 10, 10}).normal.has_value());
    std::unique_ptr<QSettings> own(open_placement_store(kProgram));
    EXPECT_TRUE(own->fileName().endsWith("placement-test.conf"));
    clear_record();
}
