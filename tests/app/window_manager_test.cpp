// Quillvane tests: the windows under a real window manager (openbox on the private Xvfb):
// the main window's placement across runs, the first start's size, which window comes to the
// front, where the dialogs open, and the keyboard and captions a user meets there. What the
// windows look like to the user is asked of the X server and the window manager
// (x11_windows.h), not of Qt's own view.
#include <gtest/gtest.h>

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
#include <memory>

#include "formlib/form_scale.h"
#include "formlib/main_window_placement.h"
#include "formlib/placement.h"
#include "browser/Unit1.h"
#include "formlib/sorted_list_box.h"
#include "scan/Unit2.h"
#include "scan/Unit3.h"
#include "search/Unit6.h"
#include "search/Unit7.h"
#include "support/desktop_services.h"
#include "support/test_files.h"
#include "support/x11_windows.h"

using namespace qv;
using namespace qv::test;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << "x" << s.height(); }
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

X11Windows& server() {
    static X11Windows x;
    return x;
}

#define QV_REQUIRE_WINDOW_MANAGER()                                                                \
    do {                                                                                           \
        if (!desktop_services().has_wm()) GTEST_SKIP() << desktop_services().no_wm;               \
        if (!server().connected()) GTEST_SKIP() << "cannot connect to " << desktop_services().display; \
    } while (0)

XWindow xid(QWidget* w) { return XWindow(w->winId()); }

// Waits until the window manager has framed the shown window w and its client area stands
// still where Qt, too, believes it is. Returns where it stands.
QRect settled(QWidget* w) {
    QRect last;
    int still = 0;
    wait_until([&] {
        const QRect now = server().inner_geometry(xid(w));
        const std::vector<XWindow> managed = server().stacking();
        const bool framed = server().has_frame_extents(xid(w)) &&
                            std::find(managed.begin(), managed.end(), xid(w)) != managed.end();
        still = (framed && now == last && now == w->geometry()) ? still + 1 : 0;
        last = now;
        return still >= 5;
    });
    EXPECT_GE(still, 5) << "the window did not settle: the server has it at " << last.x() << "," << last.y()
                        << " " << last.width() << "x" << last.height() << ", Qt at " << w->x() << ","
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
    return {scaled(kMinOuterWidth - kDesignFrameWidth, factor), scaled(kMinOuterHeight - kDesignFrameHeight, factor)};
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
                EXPECT_EQ(inner.size(), scaled_design_size(window->font())) << "the first start's client size";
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
                    // Restored from maximized: the client area it had before, not one grown by the frame.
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
        EXPECT_EQ(qvane.exitCode(), 0);
    }
}
