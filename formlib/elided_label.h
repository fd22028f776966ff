// Quillvane: a one-line caption drawn within its width.
#pragma once

#include <QLabel>

namespace qv {

// A label whose text stays whole (text() returns it as set) but is drawn elided in the middle
// when it is wider than the label, so that a long path keeps its beginning and its end and
// never runs under the controls beside it.
class ElidedLabel : public QLabel {
  public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    // Whether the text is wider than the label, and so drawn shortened.
    bool elided() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qv
