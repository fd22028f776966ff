// Quillvane tests: the windows without a mouse: access keys, the popup menus from the keyboard,
// Enter and Escape in the dialogs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <map>

#include "app/Unit4.h"
#include "browser/Unit1.h"
#include "browser/Unit5.h"
#include "formlib/sorted_list_box.h"
#include "scan/Unit2.h"
#include "search/Unit6.h"
#include "search/Unit7.h"
#include "support/modal.h"

using qv::test::when_modal;

namespace {

QChar access_key(const QString& caption) {
    const qsizetype at = caption.indexOf(QLatin1Char('&'));
    return at >= 0 && at + 1 < caption.size() ? caption[at + 1].toLower() : QChar();
}

// Within one window (or one menu) no two captions may claim the same access key: Alt and that
// letter would then reach only one of them.
void expect_unique_access_keys(const QStringList& captions, const char* where) {
    std::map<QChar, QString> seen;
    for (const QString& caption : captions) {
        const QChar key = access_key(caption);
        if (key.isNull()) continue;
        auto [at, fresh] = seen.emplace(key, caption);
        EXPECT_TRUE(fresh) << where << ": \"" << caption.toStdString() << "\" and \""
                           << at->second.toStdString() << "\" share an access key";
    }
}

QStringList captions_of(const QWidget* form) {
    QStringList out;
    for (const QAbstractButton* b :
         form->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        out << b->text();
    return out;
}

QStringList captions_of(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions())
        out << a->text();
    return out;
}

void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &up);
}

void show_active(QWidget* window) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

} // namespace

TEST(Keyboard, NoTwoCaptionsOfAWindowOrMenuShareAnAccessKey) {
    expect_unique_access_keys(captions_of(Form1), "main window");
    expect_unique_access_keys(captions_of(Form1->PopupMenu1), "main window's menu");
    expect_unique_access_keys(captions_of(Form2), "Add Disk");
    expect_unique_access_keys(captions_of(Form4), "About");
    expect_unique_access_keys(captions_of(Form5), "New Disk Name");
    expect_unique_access_keys(captions_of(Form6), "Search");
    expect_unique_access_keys(captions_of(Form7->PopupMenu1), "results' menu");
}

TEST(Keyboard, ShiftF10AndTheMenuKeyOpenTheListsPopupMenu) {
    struct Case {
        QWidget* window;
        QAbstractItemView* list;
        QMenu* menu;
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {Form1, Form1->ListBox1, Form1->PopupMenu1, Qt::Key_F10, Qt::ShiftModifier},
        {Form1, Form1->ListBox1, Form1->PopupMenu1, Qt::Key_Menu, Qt::NoModifier},
        {Form7, Form7->ListView1, Form7->PopupMenu1, Qt::Key_F10, Qt::ShiftModifier},
        {Form7, Form7->ListView1, Form7->PopupMenu1, Qt::Key_Menu, Qt::NoModifier},
    };
    for (const Case& c : cases) {
        show_active(c.window);
        c.list->setFocus();
        press(c.list, Qt::Key_F10); // F10 alone is not the menu key
        EXPECT_FALSE(c.menu->isVisible()) << c.window->objectName().toStdString();
        press(c.list, c.key, c.modifiers);
        EXPECT_TRUE(c.menu->isVisible())
            << c.window->objectName().toStdString() << " key " << c.key;
        // It opens over the list.
        EXPECT_TRUE(c.list->rect().contains(c.list->mapFromGlobal(c.menu->pos())));
        c.menu->hide();
        c.window->hide();
    }
}

TEST(Keyboard, AltAndAnAccessKeyPressTheButtonOrTurnTheBox) {
    show_active(Form6);
    ASSERT_TRUE(Form6->CheckBox1->isChecked());
    // An access key clicks its control as a short animation: the click lands a moment later.
    QTest::keyClick(Form6->windowHandle(), Qt::Key_H, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([] { return !Form6->CheckBox1->isChecked(); }))
        << "Alt+H turns \"&Hide Directories\" over";
    QTest::keyClick(Form6->windowHandle(), Qt::Key_H, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([] { return Form6->CheckBox1->isChecked(); }));
    Form6->hide();

    // Alt+B on the main window opens About; Enter on its default "&Ok" closes it again.
    show_active(Form1);
    bool about_opened = false;
    when_modal([&](QWidget* modal) {
        about_opened = modal == Form4;
        QTest::keyClick(modal, Qt::Key_Return);
    });
    QTest::keyClick(Form1->windowHandle(), Qt::Key_B, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return about_opened; }));
    EXPECT_TRUE(QTest::qWaitFor([] { return !Form4->isVisible(); }));
}

TEST(Keyboard, EnterAndEscapeWhereTheDialogsDefineThem) {
    // Search: Enter presses the default "&Ok"; Escape does nothing; Alt+C cancels.
    int result = -1;
    when_modal([&](QWidget* modal) {
        QTest::keyClick(modal, Qt::Key_Escape);
        EXPECT_TRUE(modal->isVisible()) << "Escape closes neither dialog";
        QTest::keyClick(modal, Qt::Key_C, Qt::AltModifier);
    });
    result = Form6->exec();
    EXPECT_EQ(result, QDialog::Rejected);
    when_modal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
    result = Form6->exec();
    EXPECT_EQ(result, QDialog::Accepted) << "Enter searches";
    EXPECT_TRUE(Form7->isVisible());
    Form7->hide();

    // New Disk Name: neither Enter nor Escape closes it; Alt+C does.
    when_modal([&](QWidget* modal) {
        QTest::keyClick(Form5->Edit1, Qt::Key_Return);
        QTest::keyClick(Form5->Edit1, Qt::Key_Escape);
        EXPECT_TRUE(modal->isVisible());
        QTest::keyClick(modal, Qt::Key_C, Qt::AltModifier);
    });
    result = Form5->exec();
    EXPECT_EQ(result, QDialog::Rejected);
}
