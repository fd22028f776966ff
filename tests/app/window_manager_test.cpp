// Quillvane tests: the windows under a real window manager (openbox on the private Xvfb):
// the main window's placement across runs, the first start's size, which window comes to the
// front, where the dialogs open, and the keyboard and captions a user meets there. What the
// windows look like to the user is asked of the X server and the window manager
// (x11_windows.h), not of Qt's own view.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/Unit4.h"
#include "browser/Unit1.h"
#include "catalog/catalog_file.h"
#include "formlib/elided_label.h"
#include "formlib/form_scale.h"
#include "formlib/main_window_placement.h"
#include "formlib/placement.h"
#include "formlib/sorted_list_box.h"
#include "platform/drives.h"
#include "scan/Unit2.h"
#include "scan/Unit3.h"
#include "search/Unit6.h"
#include "search/Unit7.h"
#include "search/results_model.h"
#include "support/desktop_services.h"
#include "support/modal.h"
#include "support/scan_drive.h"
#include "support/test_files.h"
#include "support/x11_windows.h"

using namespace qv;
using namespace qv::test;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
inline void PrintTo(const QSize& s, std::ostream* os) {
    *os << s.width() << "x" << s.height();
}
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

X11Windows& server() {
    static X11Windows x;
    return x;
}

#define QV_REQUIRE_WINDOW_MANAGER()                                                                \
    do {                                                                                           \
        if (!desktop_services().has_wm()) GTEST_SKIP() << desktop_services().no_wm;                \
        if (!server().connected())                                                                 \
            GTEST_SKIP() << "cannot connect to " << desktop_services().display;                    \
    } while (0)

XWindow xid(QWidget* w) {
    return XWindow(w->winId());
}

// Waits until the window manager has framed the shown window w and its client area stands
// still where Qt, too, believes it is. Returns where it stands.
QRect settled(QWidget* w) {
    QRect last;
    int still = 0;
    bool framed = false;
    wait_until([&] {
        const QRect now = server().inner_geometry(xid(w));
        const std::vector<XWindow> managed = server().stacking();
        framed = server().has_frame_extents(xid(w)) &&
                 std::find(managed.begin(), managed.end(), xid(w)) != managed.end();
        still = (framed && now == last && now == w->geometry()) ? still + 1 : 0;
        last = now;
        return still >= 5;
    });
    EXPECT_GE(still, 5) << "the window did not settle: " << (framed ? "framed" : "not framed")
                        << ", the server has it at " << last.x() << "," << last.y() << " "
                        << last.width() << "x" << last.height() << ", Qt at " << w->x() << ","
                        << w->y() << " " << w->width() << "x" << w->height();
    return last;
}

QString record(const QString& program, const char* value) {
    std::unique_ptr<QSettings> store(open_placement_store(program));
    return store->value(QStringLiteral("TForm1/%1").arg(QLatin1String(value))).toString();
}

void clear_record(const QString& program) {
    std::unique_ptr<QSettings> store(open_placement_store(program));
    store->clear();
    store->sync();
}

// The design's client area of the main window, drawn at the font's factor.
QSize scaled_design_size(const QFont& font) {
    const double factor = form_scale(font);
    return {scaled(kMinOuterWidth - kDesignFrameWidth, factor),
            scaled(kMinOuterHeight - kDesignFrameHeight, factor)};
}

} // namespace

// One run is one main window, as qvane makes it: placement restored on the first show, saved on
// close. Four runs must give the same record and the same client area each time.
TEST(WindowManagerPlacement, MainWindowRoundTripsOverFourRunsNormalAndMaximized) {
    QV_REQUIRE_WINDOW_MANAGER();
    const QString program = program_file_name();
    for (const bool maximized : {false, true}) {
        SCOPED_TRACE(maximized ? "maximized" : "normal");
        clear_record(program);
        QRect first_inner;
        QMargins frame;
        QString first_record;
        for (int run = 0; run < 4; ++run) {
            SCOPED_TRACE(run);
            auto window = std::make_unique<TForm1>();
            window->show();
            QRect inner = settled(window.get());
            if (run == 0) {
                EXPECT_EQ(inner.size(), scaled_design_size(window->font()))
                    << "the first start's client size";
                // Somewhere else than the window manager's choice, so a restore is seen.
                window->setGeometry(150, 140, inner.width() + 40, inner.height() + 30);
                inner = settled(window.get());
                first_inner = inner;
                frame = server().frame_extents(xid(window.get()));
                if (maximized) {
                    window->showMaximized();
                    wait_until([&] { return window->isMaximized(); });
                    settled(window.get());
                }
            } else {
                EXPECT_EQ(window->isMaximized(), maximized);
                if (!maximized) {
                    EXPECT_EQ(inner, first_inner);
                }
                if (maximized && run == 3) {
                    // Restored from maximized: the client area it had before, not one grown by the
                    // frame.
                    window->showNormal();
                    wait_until([&] { return !window->isMaximized(); });
                    EXPECT_EQ(settled(window.get()), first_inner);
                }
            }
            window->close();
            const QString saved = record(program, "NormPos");
            EXPECT_EQ(record(program, "ShowCmd"), (maximized && run < 3) ? "3" : "1");
            if (run == 0) {
                first_record = saved;
                // The outer rectangle: the client area with the frame the window manager drew.
                const QRect outer = first_inner.marginsAdded(frame);
                EXPECT_EQ(saved, QStringLiteral("%1,%2,%3,%4")
                                     .arg(outer.left())
                                     .arg(outer.top())
                                     .arg(outer.left() + outer.width())
                                     .arg(outer.top() + outer.height()));
            } else {
                EXPECT_EQ(saved, first_record);
            }
        }
    }
    clear_record(program);
}

// The real program, started and quit four times with no record at first: the same client area
// every time, its scaled design size on the first start.
TEST(WindowManagerPlacement, QvaneStartedAndQuitFourTimesKeepsItsGeometry) {
    QV_REQUIRE_WINDOW_MANAGER();
    TempDir home("qvtest-qvane-home");
    TempDir catalogs("qvtest-qvane-catalogs");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), QString::fromStdString(home.path()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(home / ".config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // In the sanitizer build: the buffer Qt's D-Bus thread holds in libdbus at exit is the
    // system's, as for this program (desktop_services.cpp).
    write_file(home / "lsan.supp", "leak:libdbus-1.so\n");
    env.insert(QStringLiteral("LSAN_OPTIONS"),
               QStringLiteral("suppressions=%1").arg(QString::fromStdString(home / "lsan.supp")));
    const QString title = QStringLiteral("Quillvane V3.0 by Halvgrim");
    QRect first;
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        QProcess qvane;
        qvane.setProcessEnvironment(env);
        qvane.setWorkingDirectory(QString::fromStdString(catalogs.path()));
        qvane.start(QStringLiteral(QVANE_PATH), {});
        ASSERT_TRUE(qvane.waitForStarted(5000));
        XWindow window = 0;
        QRect inner, last;
        int still = 0;
        wait_until(
            [&] {
                if (!window) window = server().find(qvane.processId(), title);
                if (!window || !server().has_frame_extents(window)) return false;
                inner = server().inner_geometry(window);
                still = inner == last ? still + 1 : 0;
                last = inner;
                return still >= 5;
            },
            10000);
        ASSERT_NE(window, 0u) << "qvane's main window did not appear";
        EXPECT_GE(still, 5) << "qvane's main window did not settle";
        if (run == 0) {
            first = inner;
            // qvane draws with the same default font as this test program.
            EXPECT_EQ(inner.size(), scaled_design_size(QApplication::font()));
        } else {
            EXPECT_EQ(inner, first);
        }
        server().request_close(window);
        wait_until([&] { return qvane.state() == QProcess::NotRunning; }, 10000);
        if (qvane.state() != QProcess::NotRunning) {
            qvane.kill();
            qvane.waitForFinished(2000);
            FAIL() << "qvane did not quit when its window was closed";
        }
        EXPECT_EQ(qvane.exitCode(), 0) << qvane.readAllStandardError().toStdString();
    }
}

namespace {

// The main window as the program shows it, once framed by the window manager.
void show_main_window() {
    if (!Form1->isVisible()) Form1->show();
    Form1->raise();
    Form1->activateWindow();
    settled(Form1);
}

int stacking_place(XWindow w) {
    const std::vector<XWindow> order = server().stacking();
    const auto at = std::find(order.begin(), order.end(), w);
    return at == order.end() ? -1 : int(at - order.begin());
}

bool on_top_and_active(QWidget* w) {
    const std::vector<XWindow> order = server().stacking();
    return !order.empty() && order.back() == xid(w) && server().active() == xid(w);
}

// A catalog with one line for the search to find.
void write_catalog(const std::string& name, const std::string& lines) {
    write_file(name, lines);
}

void remove_new_catalogs(const std::vector<std::string>& before) {
    for (const std::string& name : find_catalog_files())
        if (std::find(before.begin(), before.end(), name) == before.end())
            std::remove(name.c_str());
}

} // namespace

// The search dialog closes as its results appear; the results must then stand in front and
// have the focus, also when they were closed with their close box and the next search was
// started with a mouse click on "&Ok".
TEST(WindowManagerStacking, ResultsWindowComesToTheFrontAfterEverySearch) {
    QV_REQUIRE_WINDOW_MANAGER();
    write_catalog("FRONT(c).qvl", "C:\\letters\\\r\nC:\\letters\\front.txt\r\n");
    show_main_window();
    for (int search = 0; search < 3; ++search) {
        SCOPED_TRACE(search);
        bool answered = false;
        when_modal([&](QWidget* dialog) {
            settled(dialog);
            Form6->Edit1->setText(QStringLiteral("front"));
            EXPECT_TRUE(server().click(Form6->Button1));
            answered = true;
        });
        // "&Search" and "&Ok" clicked with the mouse, through the X server as a hand does.
        ASSERT_TRUE(server().click(Form1->Button3)) << "the X server has no XTEST extension";
        ASSERT_TRUE(wait_until([&] { return answered && !Form6->isVisible(); }));
        // Given the time to hand the focus back after the dialog, the window manager must
        // still leave the results in front.
        wait_until([] { return false; }, 400);
        EXPECT_TRUE(wait_until([] { return on_top_and_active(Form7); }))
            << "stacking place " << stacking_place(xid(Form7)) << " of "
            << server().stacking().size() << ", active window " << server().active() << ", results "
            << xid(Form7);
        EXPECT_EQ(Form7->windowTitle(), "Search results: One match found");
        // Closed with its close box, as a user does before the next search.
        {
            const QRect inner = server().inner_geometry(xid(Form7));
            const QMargins frame = server().frame_extents(xid(Form7));
            server().click_at(QPoint(inner.right() - 8, inner.top() - frame.top() / 2));
        }
        EXPECT_TRUE(wait_until([] { return !Form7->isVisible(); }));
    }
    std::remove("FRONT(c).qvl");
}

// Add Disk, Search and About open at the same place every time they are opened.
TEST(WindowManagerStacking, DialogsOpenAtTheSamePlaceEveryTime) {
    QV_REQUIRE_WINDOW_MANAGER();
    show_main_window();
    struct Row {
        const char* name;
        QWidget* dialog;
        void (TForm1::*open)();
    };
    for (const Row& r : {Row{"Add Disk", Form2, &TForm1::Button1Click},
                         Row{"Search", Form6, &TForm1::Button3Click},
                         Row{"About", Form4, &TForm1::Button4Click}}) {
        SCOPED_TRACE(r.name);
        std::vector<QRect> places;
        for (int opening = 0; opening < 3; ++opening) {
            when_modal([&](QWidget* dialog) {
                EXPECT_EQ(dialog, r.dialog);
                places.push_back(settled(dialog));
                static_cast<QDialog*>(dialog)->reject();
            });
            (Form1->*r.open)();
        }
        ASSERT_EQ(places.size(), 3u);
        EXPECT_EQ(places[1], places[0]);
        EXPECT_EQ(places[2], places[0]);
    }
}

// During a scan the progress window stands above the Add Disk dialog and the main window, so
// its Datafile and Serial lines can be read. The scanned drive is a folder of its own, bind
// mounted (a drive of the picker, small enough to scan at once).
TEST(WindowManagerStacking, ProgressWindowStandsAboveAddDiskAndTheMainWindowDuringAScan) {
    QV_REQUIRE_WINDOW_MANAGER();
    BoundScanDrive bound(20);
    if (!bound.drive()) GTEST_SKIP() << bound.why();
    const Drive* drive = &*bound.drive();
    const std::vector<std::string> catalogs_before = find_catalog_files();
    show_main_window();

    // Looked at from inside the scan (its first message-pump step after the window is shown),
    // once the window manager has had the time to stack the progress window.
    struct Places {
        int main = -1, add_disk = -1, progress = -1;
    } places;
    bool seen = false;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (seen || !Form3->isVisible()) return;
        seen = true;
        const auto read = [&] {
            places = {stacking_place(xid(Form1)), stacking_place(xid(Form2)),
                      stacking_place(xid(Form3))};
            return places.progress > places.add_disk && places.progress > places.main;
        };
        wait_until(read, 3000);
    });
    when_modal([&](QWidget*) {
        settled(Form2);
        Form2->DriveComboBox1->set_drive(drive->letter);
        look.start();
        Form2->Button1Click();
        look.stop();
        Form2->Button2Click(); // "&Done"
    });
    Form1->Button1Click();
    ASSERT_TRUE(seen) << "the progress window was never shown";
    EXPECT_GT(places.progress, places.add_disk)
        << "main " << places.main << ", Add Disk " << places.add_disk;
    EXPECT_GT(places.progress, places.main)
        << "main " << places.main << ", Add Disk " << places.add_disk;
    remove_new_catalogs(catalogs_before);
    Form1->FillList();
}

// A double click on a hit in the results, made through the X server as a hand makes it, opens
// the hit's folder in the main window, which the window manager then stacks above the results
// and makes the active window.
TEST(WindowManagerStacking, OpeningAHitsFolderBringsTheMainWindowToTheFront) {
    QV_REQUIRE_WINDOW_MANAGER();
    write_catalog("WORK(c).qvl",
                  "C:\\docs\\\r\nC:\\docs\\old.zip\\\r\nC:\\docs\\old.zip\\2019\\\r\n"
                  "C:\\docs\\old.zip\\2019\\jan\\\r\n"
                  "C:\\docs\\old.zip\\2019\\jan\\notes.txt\r\n");
    show_main_window();
    for (int open = 0; open < 3; ++open) {
        SCOPED_TRACE(open);
        while (!Form1->browse_path_empty())
            Form1->Button6Click();
        Form6->Edit1->setText(QStringLiteral("notes"));
        Form6->Button1Click();
        settled(Form7);
        ASSERT_TRUE(wait_until([] { return on_top_and_active(Form7); }));
        ASSERT_EQ(Form7->results()->rowCount(), 1);
        QTableView* list = Form7->ListView1;
        const QRect row = list->visualRect(Form7->results()->index(0, 0));
        const QPoint at = server().inner_geometry(xid(Form7)).topLeft() +
                          list->viewport()->mapTo(Form7, row.center());
        ASSERT_TRUE(server().click_at(at)) << "the X server has no XTEST extension";
        server().click_at(at); // the second click of the double click
        EXPECT_TRUE(wait_until([] { return on_top_and_active(Form1); }))
            << "stacking place " << stacking_place(xid(Form1)) << " of "
            << server().stacking().size() << ", active window " << server().active()
            << ", main window " << xid(Form1);
        EXPECT_EQ(Form1->Label1->text(), "C:\\docs\\old.zip\\2019\\jan\\");
        EXPECT_EQ(Form1->selected_item(), "notes.txt");
        EXPECT_TRUE(Form7->isVisible()) << "the results stay open behind it";
    }
    while (!Form1->browse_path_empty())
        Form1->Button6Click();
    Form7->hide();
    std::remove("WORK(c).qvl");
}

// With nothing selected, the first Down selects the first row, at start and after a refill;
// Enter then opens it (with a single disk too).
TEST(WindowManagerKeyboard, FirstDownSelectsTheFirstDiskAndEnterOpensIt) {
    QV_REQUIRE_WINDOW_MANAGER();
    struct Row {
        const char* name;
        std::vector<std::string> catalogs;
    };
    for (const Row& r :
         {Row{"two disks", {"ALPHA(c).qvl", "BETA(d).qvl"}}, Row{"one disk", {"ALPHA(c).qvl"}}}) {
        SCOPED_TRACE(r.name);
        const std::vector<std::string> before = find_catalog_files();
        for (const std::string& name : r.catalogs)
            write_file(name, "C:\\docs\\\r\nC:\\docs\\a.txt\r\n");
        Form1->FillList();
        show_main_window();
        Form1->ListBox1->setFocus();
        ASSERT_TRUE(wait_until([] { return Form1->ListBox1->hasFocus(); }));
        for (const char* moment : {"after a refill", "after Parent"}) {
            SCOPED_TRACE(moment);
            EXPECT_EQ(Form1->ListBox1->selected_row(), -1);
            QTest::keyClick(Form1->ListBox1, Qt::Key_Return); // nothing selected: ignored
            EXPECT_TRUE(Form1->browse_path_empty());
            QTest::keyClick(Form1->ListBox1, Qt::Key_Down);
            EXPECT_EQ(Form1->ListBox1->selected_row(), 0);
            QTest::keyClick(Form1->ListBox1, Qt::Key_Return);
            ASSERT_FALSE(Form1->browse_path_empty()) << "Enter did not open the first disk";
            EXPECT_EQ(Form1->BrowsePath->name, r.catalogs.front());
            QTest::keyClick(Form1->ListBox1, Qt::Key_Backspace); // back to the disks
            ASSERT_TRUE(Form1->browse_path_empty());
        }
        remove_new_catalogs(before);
        Form1->FillList();
    }
}

// A long folder path is drawn elided within the room left of "&Parent", the whole path as its
// tooltip and its text; the drive list shows each entry whole; the results window starts with
// its three columns inside the list.
TEST(WindowManagerCaptions, LongPathsStayReadable) {
    QV_REQUIRE_WINDOW_MANAGER();
    const std::vector<std::string> before = find_catalog_files();
    const std::string outer = "C:\\" + std::string(60, 'f') + "\\";
    const std::string folder = outer + std::string(60, 'g') + "\\";
    // Enough hits for the results to need a vertical scroll bar.
    std::string lines = outer + "\r\n" + folder + "\r\n";
    for (int i = 0; i < 60; ++i)
        lines += folder + "h" + std::to_string(i) + ".txt\r\n";
    write_file("LONG(c).qvl", lines);
    Form1->FillList();
    show_main_window();
    // Down the catalog to the long folder.
    Form1->ListBox1->select_row(
        int(std::find(Form1->ListBox1->items()->items().begin(),
                      Form1->ListBox1->items()->items().end(), "LONG(c).qvl") -
            Form1->ListBox1->items()->items().begin()));
    for (int level = 0; level < 3; ++level) {
        Form1->ListBox1->select_row(level == 0 ? Form1->ListBox1->selected_row() : 0);
        Form1->ListBox1DblClick();
    }
    QLabel* caption = Form1->Label1;
    EXPECT_EQ(caption->text().toStdString(), folder);
    EXPECT_EQ(caption->toolTip(), caption->text());
    EXPECT_LE(caption->geometry().right(), Form1->Button6->geometry().left())
        << "the caption runs under \"&Parent\"";
    EXPECT_TRUE(static_cast<ElidedLabel*>(caption)->elided());
    while (!Form1->browse_path_empty())
        Form1->Button6Click();

    // The results of a search, at the window's starting size: no horizontal scroll bar.
    when_modal([](QWidget*) {
        Form6->Edit1->setText(QStringLiteral(".txt"));
        Form6->Button1Click();
    });
    Form1->Button3Click();
    ASSERT_TRUE(Form7->isVisible());
    settled(Form7);
    QTableView* results = Form7->ListView1;
    int columns = 0;
    for (int c = 0; c < 3; ++c)
        columns += results->horizontalHeader()->sectionSize(c);
    EXPECT_LE(columns, results->viewport()->width());
    EXPECT_FALSE(results->horizontalScrollBar()->isVisible());
    Form7->close();
    remove_new_catalogs(before);
    Form1->FillList();
}

// The drive list of Add Disk shows each entry whole, a long mount point too.
TEST(WindowManagerCaptions, DriveListShowsEachEntryWhole) {
    QV_REQUIRE_WINDOW_MANAGER();
    BoundScanDrive bound(0, "a-mount-point-whose-name-is-" + std::string(40, 'm'));
    if (!bound.drive()) GTEST_SKIP() << bound.why();
    const std::string point = bound.drive()->mount_point;
    show_main_window();
    bool looked = false;
    when_modal([&](QWidget*) {
        settled(Form2);
        QComboBox* drives = Form2->DriveComboBox1;
        drives->showPopup();
        QAbstractItemView* list = drives->view();
        wait_until([&] { return list->isVisible(); });
        bool long_one = false;
        for (int row = 0; row < drives->count(); ++row) {
            const QString text = drives->itemText(row);
            long_one = long_one || text.contains(QString::fromStdString(point));
            // What the entry needs to be drawn whole (its text, icon and margins).
            const int needed = list->sizeHintForIndex(list->model()->index(row, 0)).width();
            EXPECT_LE(needed, list->viewport()->width()) << text.toStdString();
        }
        EXPECT_TRUE(long_one) << "the mounted folder is not in the drive list";
        EXPECT_FALSE(static_cast<QAbstractScrollArea*>(list)->horizontalScrollBar()->isVisible());
        drives->hidePopup();
        looked = true;
        Form2->Button2Click(); // "&Done"
    });
    Form1->Button1Click();
    EXPECT_TRUE(looked);
}
