// Quillvane tests: every window with the fonts desktops really use. The windows were laid out for
// a small 8-point font; with a larger one they are drawn larger, so that no caption is cut off
// and no control runs into another.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <memory>

#include "app/Unit4.h"
#include "browser/Unit1.h"
#include "browser/Unit5.h"
#include "formlib/form_scale.h"
#include "formlib/sorted_list_box.h"
#include "scan/Unit2.h"
#include "scan/Unit3.h"
#include "search/Unit6.h"
#include "search/Unit7.h"

using namespace qv;

namespace {

// One font to test with. A positive points value wins over pixels, both where the fixture builds
// the font and where the test case gets its name.
struct FontCase {
    const char* family;
    double points; // 0: pixel_size instead
    int pixels;
};

// Debian's and Ubuntu's default (DejaVu Sans 9 and 10), larger and smaller sizes, a narrower
// family, and a serif one: whatever the machine substitutes for a missing family is measured.
const FontCase kFonts[] = {
    {"DejaVu Sans", 8, 0},  {"DejaVu Sans", 9, 0},   {"DejaVu Sans", 10, 0},
    {"DejaVu Sans", 12, 0}, {"DejaVu Sans", 16, 0},  {"Nimbus Sans", 9, 0},
    {"Nimbus Sans", 11, 0}, {"DejaVu Serif", 10, 0}, {"DejaVu Sans", 0, 11},
};

// QFontInfo reports the font the system resolved, not the one asked for, so a failure message
// names the substitute that was really measured.
QString describe(const QFont& font) {
    QFontInfo info(font);
    return QStringLiteral("%1 %2 px").arg(info.family()).arg(info.pixelSize());
}

// Controls that are neither labels nor buttons give an empty text, which makes the caller skip the
// caption checks. The ampersand only marks the shortcut letter and takes no width: "&Add" is
// measured as "Add".
QString caption_of(const QWidget* control) {
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(control)) text = label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) text = button->text();
    return text.remove(QLatin1Char('&'));
}

// The width a control's caption gets on the screen.
int caption_room(const QWidget* control) {
    // The style knows how much of the button its frame takes, so it is asked for the contents
    // rectangle. initFrom fills in the widget's size, state and font but not its text, which is
    // therefore set separately.
    if (auto* button = qobject_cast<const QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        return button->style()
            ->subElementRect(QStyle::SE_PushButtonContents, &option, button)
            .width();
    }
    // For a check box the contents rectangle leaves out the indicator square and the gap beside
    // it, which the caption cannot use.
    if (auto* box = qobject_cast<const QCheckBox*>(control)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width();
    }
    return control->contentsRect().width();
}

// Every shown control of form lies inside its client area, shows its whole caption, and
// (unless a layout places it) overlaps no other control.
void expect_nothing_cut_off_or_overlapping(const QWidget* form, const QString& where) {
    std::vector<const QWidget*> controls;
    // Direct children only: the inner parts of a compound control, such as a list's viewport, lie
    // on top of it by design and would count as overlaps.
    for (const QWidget* control : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A control counts as visible only while its form is shown, so the form must be shown
        // before this check; on a hidden form the loop would test nothing and pass.
        if (control->isWindow() || !control->isVisible()) continue;
        controls.push_back(control);
        const QString name = control->objectName();
        EXPECT_TRUE(form->rect().contains(control->geometry()))
            << where.toStdString() << ": " << name.toStdString() << " runs out of the window";
        const QString caption = caption_of(control);
        if (caption.isEmpty()) continue;
        const QFontMetrics metrics(control->font());
        EXPECT_LE(metrics.horizontalAdvance(caption), caption_room(control))
            << where.toStdString() << ": caption of " << name.toStdString() << " cut off";
        EXPECT_LE(metrics.height(), control->height())
            << where.toStdString() << ": caption of " << name.toStdString() << " cut off below";
    }
    if (form->layout()) return;
    // Each pair is compared once. Controls that merely touch pass: one at x 16 with width 75 ends
    // at pixel 90, and a neighbor starting at 91 shares no pixel with it.
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                << where.toStdString() << ": " << controls[i]->objectName().toStdString()
                << " overlaps " << controls[j]->objectName().toStdString();
}

// Each length is rounded once at the larger size, so a place may lie a pixel off its scaled
// design place.
void expect_within_a_pixel(const QRect& actual, const QRect& expected) {
    // Position and size are compared separately instead of edge by edge: a left edge and a width
    // that are each one pixel off could put the right edge two pixels off.
    EXPECT_LE(std::abs(actual.left() - expected.left()), 1) << "left";
    EXPECT_LE(std::abs(actual.top() - expected.top()), 1) << "top";
    EXPECT_LE(std::abs(actual.width() - expected.width()), 1) << "width";
    EXPECT_LE(std::abs(actual.height() - expected.height()), 1) << "height";
}

// Runs each test under one font of kFonts. The font is set for the whole application before any
// form is built, and the old one is put back afterwards because the tests share a single
// application object.
class FormFonts : public ::testing::TestWithParam<FontCase> {
  protected:
    void SetUp() override {
        saved_ = QApplication::font();
        QFont font(QString::fromLatin1(GetParam().family));
        if (GetParam().points > 0)
            font.setPointSizeF(GetParam().points);
        else
            font.setPixelSize(GetParam().pixels);
        QApplication::setFont(font);
        where_ = describe(font);
        factor_ = form_scale(font);
    }
    void TearDown() override { QApplication::setFont(saved_); }

    // Builds a parentless form of its own under the case's font, separate from the global forms.
    // The pending events are processed so that geometry is read only after showing has taken
    // effect.
    template <class Form> std::unique_ptr<Form> shown() {
        auto form = std::make_unique<Form>(nullptr);
        form->show();
        QApplication::processEvents();
        return form;
    }

    QFont saved_;
    QString where_;
    double factor_ = 1;
};

TEST_P(FormFonts, NoWindowCutsOffACaptionOrOverlapsTwoControls) {
    auto form1 = shown<TForm1>();
    expect_nothing_cut_off_or_overlapping(form1.get(), where_ + QStringLiteral(", main window"));
    // The layout rule keeps that true at any size: the list never runs under the buttons.
    form1->resize(form1->width() + 300, form1->height() + 200);
    QApplication::processEvents();
    expect_nothing_cut_off_or_overlapping(form1.get(),
                                          where_ + QStringLiteral(", main window enlarged"));
    form1->FillList();

    // The temporary owner lives until the end of the full expression, so the form still exists
    // while it is checked.
    expect_nothing_cut_off_or_overlapping(shown<TForm2>().get(),
                                          where_ + QStringLiteral(", Add Disk"));
    auto form3 = shown<TForm3>();
    // Long sample texts stand in for a running scan. A label outside a layout keeps its size when
    // its text changes, so without adjustSize the new caption would be measured against the old
    // width.
    form3->Label2->setText(QStringLiteral("Datafile: BACKUP_2026(1234567890).qvl"));
    form3->Label2->adjustSize();
    form3->Label3->setText(QStringLiteral("Serial: 1234567890"));
    form3->Label3->adjustSize();
    expect_nothing_cut_off_or_overlapping(form3.get(), where_ + QStringLiteral(", progress"));
    expect_nothing_cut_off_or_overlapping(shown<TForm4>().get(),
                                          where_ + QStringLiteral(", About"));
    expect_nothing_cut_off_or_overlapping(shown<TForm5>().get(),
                                          where_ + QStringLiteral(", New Disk Name"));
    expect_nothing_cut_off_or_overlapping(shown<TForm6>().get(),
                                          where_ + QStringLiteral(", Search"));

    auto form7 = shown<TForm7>();
    expect_nothing_cut_off_or_overlapping(form7.get(), where_ + QStringLiteral(", Search results"));
    // The column titles are painted by the header and are no child controls of the form, so the
    // check above does not reach them. Each needs 8 pixels beyond its text.
    QHeaderView* header = form7->ListView1->horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        const QString title = header->model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_LE(header->fontMetrics().horizontalAdvance(title) + 8, header->sectionSize(column))
            << where_.toStdString() << ": column " << title.toStdString();
    }
}

TEST_P(FormFonts, TheDesignedGeometryGrowsEvenlyWithTheFont) {
    ASSERT_GE(factor_, 1.0);
    auto form1 = shown<TForm1>();
    // The designed places at the smallest size, all lengths by one factor.
    EXPECT_EQ(form1->minimumSize(), QSize(scaled(506, factor_), scaled(273, factor_)));
    // The design places hold at the smallest size only, because a larger window moves the buttons
    // and stretches the list.
    form1->resize(form1->minimumSize());
    QApplication::processEvents();
    expect_within_a_pixel(form1->ListBox1->geometry(), scaled(QRect(16, 40, 473, 185), factor_));
    expect_within_a_pixel(form1->Button1->geometry(), scaled(QRect(16, 240, 75, 25), factor_));
    expect_within_a_pixel(form1->Button2->geometry(), scaled(QRect(96, 240, 75, 25), factor_));
    expect_within_a_pixel(form1->Button5->geometry(), scaled(QRect(416, 240, 75, 25), factor_));
    expect_within_a_pixel(form1->Button6->geometry(), scaled(QRect(416, 8, 75, 25), factor_));
    // The distance is exact where the places have a pixel of leeway: 80 is a multiple of 8, so a
    // factor in eighths leaves nothing to round, as 1.25 gives 100.
    EXPECT_EQ(form1->Button2->x() - form1->Button1->x(), scaled(80, factor_));
    // Growing the window by 100 x 50 moves the buttons and stretches the list by exactly that.
    const QPoint quit_at = form1->Button5->pos();
    // Recorded before the window grows, so the later comparison is in screen pixels, free of the
    // factor and its rounding.
    const QSize list_size = form1->ListBox1->size();
    form1->resize(form1->width() + 100, form1->height() + 50);
    QApplication::processEvents();
    EXPECT_EQ(form1->Button5->pos(), quit_at + QPoint(100, 50));
    EXPECT_EQ(form1->ListBox1->size(), list_size + QSize(100, 50));

    auto form2 = shown<TForm2>();
    EXPECT_EQ(form2->size(), QSize(scaled(273, factor_), scaled(150, factor_)));
    EXPECT_EQ(form2->minimumSize(), form2->maximumSize()) << "the dialog border stays fixed";
    EXPECT_EQ(form2->DriveComboBox1->geometry(), scaled(QRect(88, 24, 169, 21), factor_));
}

INSTANTIATE_TEST_SUITE_P(Fonts, FormFonts, ::testing::ValuesIn(kFonts),
                         [](const ::testing::TestParamInfo<FontCase>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, so the spaces go: "DejaVu Sans" at 9 points becomes
                             // DejaVuSans9pt, at 11 pixels DejaVuSans11px. Fractions of a point
                             // are dropped, so 9 and 9.5 of one family would collide.
                             std::string name = info.param.family;
                             std::erase(name, ' ');
                             return name + (info.param.points > 0
                                                ? std::to_string(int(info.param.points)) + "pt"
                                                : std::to_string(info.param.pixels) + "px");
                         });

TEST(FormScale, TheDesignFontAndSmallerOnesKeepTheDesignLargerOnesGrowInEighths) {
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(8);
    EXPECT_EQ(form_scale(small), 1.0);
    double previous = 1.0;
    // The sizes must ascend, as each factor is compared with the one before. Neighbors may be
    // equal, since two close sizes can fall on the same eighth.
    for (int points : {9, 10, 12, 16, 24}) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(points);
        const double factor = form_scale(font);
        EXPECT_GT(factor, 1.0) << points;
        EXPECT_GE(factor, previous) << points;
        // Eighths are exact in binary, so plain equality works here: 1.375 times 8 is 11, while
        // 1.3 times 8 is no whole number and would fail.
        EXPECT_EQ(factor * 8, std::floor(factor * 8)) << points << " pt gives " << factor;
        previous = factor;
    }
    // After the loop previous holds the factor of the last size, 24 points.
    EXPECT_GE(previous, 2.0) << "24 pt is more than twice the design's 8";
}

} // namespace
