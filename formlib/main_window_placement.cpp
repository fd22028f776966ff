// Quillvane: FormPlacement, which keeps a window's size, position and show state across runs.
#include "formlib/main_window_placement.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QSettings>
#include <QWidget>
#include <array>

#include "formlib/form_scale.h"
#include "formlib/placement.h"
#include "formlib/standard_error_box.h"
#include "formlib/window_frame.h"

namespace qv {

namespace {
constexpr Qt::WindowStates kNotNormal =
    Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

// Left, top, right and bottom as the record stores a rectangle.
std::array<int, 4> record_rect(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}
} // namespace

FormPlacement::FormPlacement(QWidget* form, const QString& program_name)
    : QObject(form), form_(form), program_name_(program_name) {
    form_->installEventFilter(this);
    apply_minimum_size();
}

FormPlacement::~FormPlacement() {
    if (restored_ && !saved_since_restore_) save(true);
}

void FormPlacement::apply_minimum_size() {
    // The limit is the outer size on the frame the window was designed in, as the layout rule
    // reads it: the design's client area is the smallest, whatever frame the window manager draws
    // (drawn larger, like the whole window, when the font is larger than the design's).
    const double factor = form_scale(form_->font());
    form_->setMinimumSize(scaled(kMinOuterWidth - kDesignFrameWidth, factor),
                          scaled(kMinOuterHeight - kDesignFrameHeight, factor));
}

QMargins FormPlacement::frame() const {
    if (auto drawn = window_manager_frame(form_)) return *drawn;
    const QRect outer = form_->frameGeometry(), inner = form_->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

void FormPlacement::restore() {
    restored_ = true;
    saved_since_restore_ = false;
    std::unique_ptr<QSettings> store(open_placement_store(program_name_));
    if (store->status() != QSettings::NoError) {
        ShowStandardErrorBox(
            QStringLiteral("Cannot read the window placement of %1").arg(store->fileName()));
        return;
    }
    // The record holds the outer rectangle. The window is not mapped yet, so Qt does not know its
    // frame; the window manager is asked for the frame it will draw, and the client area is
    // placed inside the stored rectangle. Taking the outer size for the inner one made the
    // window grow by its frame on every start.
    const QMargins margins = frame();
    normal_frame_ = margins;
    const QRect outer = form_->geometry().marginsAdded(margins);
    PlacementRestore r = read_placement(*store, 0, record_rect(outer));
    if (r.normal) {
        const auto& n = *r.normal;
        form_->setGeometry(QRect(n[0], n[1], n[2] - n[0], n[3] - n[1]).marginsRemoved(margins));
    }
    if (r.show == ShowState::Maximized)
        form_->setWindowState(form_->windowState() | Qt::WindowMaximized);
    else if (r.show == ShowState::Minimized)
        form_->setWindowState(form_->windowState() | Qt::WindowMinimized);
}

void FormPlacement::save(bool while_destroying) {
    std::unique_ptr<QSettings> store(open_placement_store(program_name_));
    PlacementSave s;
    Qt::WindowStates state = form_->windowState();
    s.show = (state & Qt::WindowMinimized)   ? ShowState::Minimized
             : (state & Qt::WindowMaximized) ? ShowState::Maximized
                                             : ShowState::Normal;
    const QRect normal = (state & kNotNormal) ? form_->normalGeometry() : form_->geometry();
    // Stored as the outer rectangle, as the window manager places it. A window manager may draw
    // a maximized window with a thinner frame, so the normal rectangle takes the frame last seen
    // on the normal window.
    if (!(state & kNotNormal)) normal_frame_ = frame();
    s.normal = record_rect(normal.marginsAdded(normal_frame_));
    s.while_destroying = while_destroying;
    saved_since_restore_ = true;
    if (!write_placement(*store, s))
        ShowStandardErrorBox(
            QStringLiteral("Cannot write the window placement to %1").arg(store->fileName()));
}

bool FormPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (watched == form_) {
        switch (event->type()) {
        case QEvent::Show:
            if (!restored_) restore();
            break;
        case QEvent::Close:
            save(false);
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            if (restored_ && form_->isVisible() && !(form_->windowState() & kNotNormal))
                if (auto drawn = window_manager_frame(form_)) normal_frame_ = *drawn;
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

QString program_file_name() {
    // argv[0], not /proc/self/exe: a copy or a link under another name keeps its own record.
    QStringList args = QCoreApplication::arguments();
    QString path = args.isEmpty() ? QCoreApplication::applicationFilePath() : args.first();
    QString name = QFileInfo(path).completeBaseName();
    return name.isEmpty() ? QStringLiteral("qvane") : name;
}

} // namespace qv
