// Quillvane: a one-line caption drawn within its width.
#include "formlib/elided_label.h"

#include <QPainter>
#include <QStyle>

namespace qv {

// Keeps the whole text in the label and shortens it only at paint time, so elided() and
// paintEvent() both measure text() against the contents rectangle in the current font.
ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Without this a name with angle brackets could be taken for rich text when the label is
    // measured.
    setTextFormat(Qt::PlainText);
}

bool ElidedLabel::elided() const {
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

} // namespace qv
