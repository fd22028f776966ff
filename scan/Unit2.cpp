// Quillvane: the Add Disk dialog, which scans the chosen drive into a catalog.
#include "scan/Unit2.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <algorithm>

#include <QSettings>
#include <memory>

#include "formlib/form_scale.h"
#include "formlib/main_window_placement.h"
#include "formlib/placement.h"
#include "formlib/window_frame.h"
#include "platform/drives.h"
#include "platform/pump.h"
#include "scan/Unit3.h"
#include "scan/scan_disk.h"

// Lets the user pick a drive and runs one scan of it as a blocking call from Button1Click. The
// scan reports to a DialogProgress, which writes to Form3 and lets window events run, so this
// dialog's handlers can be entered while Button1Click is still on the stack. Two flags cover that:
// scanning_ refuses a second scan, and close_after_scan_ holds a request to close until the scan
// has returned. Form3 is used without a null check, so it must be created before a scan starts.
TForm2* Form2 = nullptr;

namespace qv {

namespace {
QIcon icon_for(DriveType type) {
    QStyle* style = QApplication::style();
    switch (type) {
    case DriveType::Optical:
        return style->standardIcon(QStyle::SP_DriveCDIcon);
    case DriveType::Network:
        return style->standardIcon(QStyle::SP_DriveNetIcon);
    case DriveType::Floppy:
        return style->standardIcon(QStyle::SP_DriveFDIcon);
    case DriveType::Removable:
        return style->standardIcon(QStyle::SP_DriveFDIcon);
    // Reached by each type without a case of its own above.
    default:
        return style->standardIcon(QStyle::SP_DriveHDIcon);
    }
}

// The progress sink of a scan run from the dialog.
class DialogProgress : public ScanProgress, public ScanWindow {
  public:
    explicit DialogProgress(TForm2* dialog) : dialog_(dialog) {}
    // The length is passed along because a string_view need not end in a null byte.
    void show_path(std::string_view path) override {
        Form3->Label1->setText(QString::fromUtf8(path.data(), qsizetype(path.size())));
    }
    // Clicks and close requests reach the dialog from here, in the middle of a scan. Many calls
    // return without running events, as ProcessMessages limits its own rate.
    void pump() override { ProcessMessages(); }
    bool scan_archives() const override { return dialog_->CheckBox1->isChecked(); }
    // CheckBox2 keeps its check mark while it is disabled, so the mark alone would still ask for
    // deep listing after archive scanning was switched off.
    bool look_inside_compressed() const override {
        return dialog_->CheckBox2->isEnabled() && dialog_->CheckBox2->isChecked();
    }
    void show_progress(const std::string& name, std::uint32_t serial) override {
        // A transient window of the dialog: the window manager keeps it above the dialog, and
        // so above the main window, for the whole scan, and the Datafile and Serial lines stay
        // in sight.
        Form3->winId();
        // Before a widget has a native window windowHandle() is null; the winId() call creates
        // one. The former transient parent is saved for hide_progress() to put back.
        if (QWindow* own = Form3->windowHandle()) {
            own_transient_parent_ = own->transientParent();
            own->setTransientParent(dialog_->windowHandle());
        }
        Form3->show();
        Form3->raise();
        Form3->Label1->setText(QStringLiteral("\\"));
        Form3->Label2->setText(QStringLiteral("Datafile: %1").arg(QString::fromUtf8(name.c_str())));
        Form3->Label2->adjustSize();
        Form3->Label3->setText(QStringLiteral("Serial: %1").arg(serial));
        Form3->Label3->adjustSize();
        // Called directly because ProcessMessages() may skip its turn, and the new texts should be
        // painted before the scan goes on.
        QCoreApplication::processEvents();
    }
    void hide_progress() override {
        Form3->hide();
        if (QWindow* own = Form3->windowHandle()) own->setTransientParent(own_transient_parent_);
    }

  private:
    TForm2* dialog_;
    // Not owned; stays null when Form3 had no transient parent.
    QWindow* own_transient_parent_ = nullptr;
};
// Where the state of "Look inside compressed archives" is kept: beside the main window's
// placement record, in the program's own settings.
constexpr const char* kLookInsideKey = "TForm2/LookInsideCompressed";

bool read_look_inside() {
    std::unique_ptr<QSettings> store(open_placement_store(program_file_name()));
    return store->value(QLatin1String(kLookInsideKey), false).toBool();
}

// The store lives for this one call; the QSettings destructor writes out the pending change.
void write_look_inside(bool on) {
    std::unique_ptr<QSettings> store(open_placement_store(program_file_name()));
    store->setValue(QLatin1String(kLookInsideKey), on);
}
} // namespace

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent) {
    refresh();
}

// The letter is read before clear(), which drops the current item. If that drive is gone,
// set_drive() finds nothing and the selection stays on the first entry, which Qt picks when an
// empty box gets its first item.
void DriveComboBox::refresh() {
    char chosen = Drive();
    clear();
    for (const qv::Drive& d : list_drives()) {
        QString text = QStringLiteral("%1: %2")
                           .arg(QLatin1Char(d.letter))
                           .arg(QString::fromUtf8(d.label.c_str()));
        // Trimming removes the blank left by an empty label: drive c without a label, mounted at
        // /, reads "c:  (/)". The mount point is filled in separately, so a "%1" inside a label is
        // left alone.
        text =
            text.trimmed() + QStringLiteral("  (%1)").arg(QString::fromUtf8(d.mount_point.c_str()));
        // The letter is stored as an int; Drive() and set_drive() rely on the same type.
        addItem(icon_for(d.type), text, QVariant(int(d.letter)));
    }
    if (chosen) set_drive(chosen);
}

char DriveComboBox::Drive() const {
    QVariant v = currentData();
    return v.isValid() ? char(v.toInt()) : 0;
}

void DriveComboBox::showPopup() {
    QComboBox::showPopup();
    QAbstractItemView* list = view();
    int widest = 0;
    for (int row = 0; row < count(); ++row)
        widest = std::max(widest,
                          list->sizeHintForIndex(list->model()->index(row, modelColumn())).width());
    // Measured after the popup is shown, when the list has its real size. The viewport excludes
    // frame and scroll bar, so adding the shortfall to the popup's full width leaves room for
    // them: entries of 300 in a viewport of 169 widen it by 131.
    const int missing = widest - list->viewport()->width();
    if (missing <= 0) return;
    QWidget* popup = list->window();
    QRect place = popup->geometry();
    place.setWidth(place.width() + missing);
    if (QScreen* s = screen()) {
        const QRect room = s->availableGeometry();
        // Shifts the popup first and keeps its width: with room up to 1919, a popup from 1700 to
        // 1999 moves to 1620 to 1919. Only if its left edge then falls outside is it made
        // narrower.
        if (place.right() > room.right()) place.moveRight(room.right());
        if (place.left() < room.left()) place.setLeft(room.left());
        if (place.right() > room.right()) place.setRight(room.right());
    }
    popup->setGeometry(place);
}

// An unlisted letter leaves the current choice as it is.
void DriveComboBox::set_drive(char letter) {
    int at = findData(QVariant(int(letter)));
    if (at >= 0) setCurrentIndex(at);
}

} // namespace qv

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Add Disk"));
    setFixedSize(273, 150);

    Label1 = new QLabel(QStringLiteral("Select Drive:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(16, 27);
    DriveComboBox1 = new qv::DriveComboBox(this);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DriveComboBox1->setGeometry(88, 24, 169, 21);
    // The drive of the current directory; a folder on no catalogued file system (a tmpfs
    // /tmp) falls back to the root file system.
    auto here = qv::drive_of_path(QDir::currentPath().toStdString());
    DriveComboBox1->set_drive(here ? here->letter : 'c');
    CheckBox1 =
        new QCheckBox(QStringLiteral("Scan Archives (Arj, Zip, Rar, Tar, Gzip and lzh)"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->move(16, 56);
    CheckBox1->setChecked(true);
    // Decompressing takes far longer than reading headers, so it is a choice of its own, off
    // at first, and only open while archives are scanned at all.
    CheckBox2 = new QCheckBox(QStringLiteral("&Look inside compressed archives"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->move(32, 80);
    // Set before the toggled signal is connected below, so loading the setting does not write it
    // back.
    CheckBox2->setChecked(qv::read_look_inside());
    Button1 = new QPushButton(QStringLiteral("&Add"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(104, 112, 75, 25);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then click
    // one.
    Button1->setAutoDefault(false);
    Button2 = new QPushButton(QStringLiteral("&Done"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(184, 112, 75, 25);
    Button2->setAutoDefault(false);

    // Without these calls Tab would follow the order of creation and reach the check boxes before
    // the buttons.
    setTabOrder(DriveComboBox1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, CheckBox1);
    setTabOrder(CheckBox1, CheckBox2);

    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    // Passes on changes only; the initial states already agree, as CheckBox1 starts checked and
    // CheckBox2 enabled.
    connect(CheckBox1, &QCheckBox::toggled, CheckBox2, &QWidget::setEnabled);
    connect(CheckBox2, &QCheckBox::toggled, this, [](bool on) { qv::write_look_inside(on); });
    qv::scale_form(this);
}

void TForm2::Button1Click() {
    // One catalog is written by one scan at a time: "&Add" is off while a scan runs.
    if (scanning_) return;
    const char letter = DriveComboBox1->Drive();
    // Must be set before scan_drive(), whose pumping can deliver further clicks and close
    // requests.
    scanning_ = true;
    Button1->setEnabled(false);
    qv::DialogProgress progress(this);
    // The same object is passed twice, once for each interface it implements.
    qv::ScanOutcome outcome = qv::scan_drive(letter, ".", qv::system_volume_source(),
                                             qv::system_mount_lookup(), progress, progress);
    scanning_ = false;
    Button1->setEnabled(true);
    if (outcome.status == qv::ScanOutcome::Status::VolumeUnreadable) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Error"),
                        QStringLiteral("Unable to read disk"),
                        QMessageBox::Ok | QMessageBox::Cancel, this);
        box.setObjectName(QStringLiteral("UnableToReadDiskBox"));
        box.exec();
    }
    // Runs after the error box, so a failed scan is still reported before the dialog closes. The
    // flag is cleared so that it cannot close the dialog after a later scan.
    if (close_after_scan_) {
        close_after_scan_ = false;
        QDialog::reject();
    }
}

void TForm2::Button2Click() {
    reject();
}

// QDialog also calls this for the Escape key, so that route waits for the scan too.
void TForm2::reject() {
    // Closing during a scan takes effect when the scan has returned.
    if (scanning_) {
        close_after_scan_ = true;
        return;
    }
    QDialog::reject();
}

void TForm2::showEvent(QShowEvent* event) {
    // Picks up drives that came or went while the dialog was hidden.
    DriveComboBox1->refresh();
    QDialog::showEvent(event);
    qv::send_frame_place(this);
}

void TForm2::closeEvent(QCloseEvent* event) {
    if (scanning_) {
        close_after_scan_ = true;
        // An accepted close event would hide the dialog while its scan is still running.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
