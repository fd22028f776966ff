// Quillvane: drawing the designed windows larger when the desktop's font is larger than the
// font they were laid out for.
#pragma once

#include <QRect>
#include <cmath>

class QFont;
class QWidget;

namespace qv {

// The factor by which a window laid out for an 8-point sans serif font at 96 dots per inch is
// drawn with font: 1 for that font or a smaller one, otherwise the larger of the ratios of the
// fonts' average letter widths and line heights, rounded up to eighths so that the geometry
// stays in whole, even steps. Captions measured in the larger font then fit their controls.
double form_scale(const QFont& font);

// A designed length in pixels at factor.
inline int scaled(int design, double factor) {
    return int(std::lround(design * factor));
}
inline QRect scaled(const QRect& design, double factor) {
    return QRect(scaled(design.left(), factor), scaled(design.top(), factor),
                 scaled(design.width(), factor), scaled(design.height(), factor));
}

// Scales the designed geometry of form, once all its controls exist: its size (a fixed size
// stays fixed; its place on the screen is left alone) and the place and size of each control on
// it. A control that sizes itself to its caption (one never given a size, or a label or check
// box given exactly its caption's size) only moves, and a label or check box is never left
// smaller than its caption. Returns the factor used, the
// factor of the form's font.
double scale_form(QWidget* form);

} // namespace qv
