// Quillvane: qvdrop's one window, which runs the uninstall as soon as it becomes active.
#include "uninstall/Unit1.h"

#include <QEvent>
#include <QSettings>

#include "uninstall/application.h"
#include "uninstall/uninstall_procedure.h"

TForm1* Form1 = nullptr;

namespace {

class FormOutcomeBox : public qv::OutcomeBox {
  public:
    explicit FormOutcomeBox(QWidget* owner) : owner_(owner) {}
    void show(const QString& text, const QString& title) override {
        qv::show_message_box(owner_, QMessageBox::NoIcon, title, text);
    }

  private:
    QWidget* owner_;
};

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setWindowTitle(qv::UninstallApplication::title());
}

bool TForm1::event(QEvent* event) {
    // The procedure must not run again when the window is activated anew, for example after the
    // standard error box has left it open.
    if (event->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        FormActivate(this);
    }
    return QWidget::event(event);
}

void TForm1::FormActivate(QObject* /*Sender*/) {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, qv::kInstallOrganization,
                       qv::kInstallApplication);
    // The installation's key is the user's own; organisation-wide and system-wide files are
    // not part of it.
    settings.setFallbacksEnabled(false);
    FormOutcomeBox box(this);
    qv::run_uninstall(settings, box);
    close();
}
