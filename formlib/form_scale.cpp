// Quillvane: drawing the designed windows larger when the desktop's font is larger than the
// font they were laid out for.
#include "formlib/form_scale.h"

#include <QAbstractButton>
#include <QFont>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

namespace qv {

namespace {
// The design font: the average width of the 52 letters and the line height, in pixels.
constexpr double kDesignLetterWidth = 5.5;
constexpr double kDesignLineHeight = 13.0;
} // namespace

double form_scale(const QFont& font) {
    const QFontMetricsF metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const double width = metrics.horizontalAdvance(letters) / double(letters.size());
    const double ratio =
        std::max({1.0, width / kDesignLetterWidth, metrics.height() / kDesignLineHeight});
    // Up to the next eighth; the small allowance keeps an exact eighth where it is.
    return std::ceil(ratio * 8.0 - 1e-9) / 8.0;
}

double scale_form(QWidget* form) {
    const double factor = form_scale(form->font());
    if (form->minimumSize() == form->maximumSize())
        form->setFixedSize(scaled(form->width(), factor), scaled(form->height(), factor));
    else
        form->resize(scaled(form->width(), factor), scaled(form->height(), factor));
    for (QWidget* control : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control->isWindow()) continue; // menus and dialogs of the form size themselves
        const bool fits_caption =
            qobject_cast<QLabel*>(control) ||
            (qobject_cast<QAbstractButton*>(control) && !qobject_cast<QPushButton*>(control));
        // Never given a size, or given its caption's own: it takes its caption's size again.
        const bool sized_by_caption = !control->testAttribute(Qt::WA_Resized) ||
                                      (fits_caption && control->size() == control->sizeHint());
        control->move(scaled(control->x(), factor), scaled(control->y(), factor));
        if (sized_by_caption) {
            if (control->testAttribute(Qt::WA_Resized)) control->adjustSize();
            continue;
        }
        control->resize(scaled(control->width(), factor), scaled(control->height(), factor));
        if (fits_caption) control->resize(control->size().expandedTo(control->sizeHint()));
    }
    return factor;
}

} // namespace qv
