// Quillvane: the main window: the disk list, folder browsing and list export.
#include "browser/Unit1.h"

#include <QAction>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "app/Unit4.h"
#include "browser/Unit5.h"
#include "browser/folder_level.h"
#include "catalog/catalog_file.h"
#include "catalog/catalog_stream.h"
#include "formlib/elided_label.h"
#include "formlib/form_scale.h"
#include "formlib/keyboard_menu.h"
#include "formlib/list_export.h"
#include "formlib/main_window_placement.h"
#include "formlib/placement.h"
#include "formlib/sorted_list_box.h"
#include "scan/Unit2.h"
#include "search/Unit6.h"

TForm1* Form1 = nullptr;

namespace {
QPushButton* make_button(QWidget* parent, const char* name, const char* caption, int left,
                         int top) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, top, 75, 25);
    button->setAutoDefault(false);
    return button;
}

QAction* make_action(QMenu* menu, const char* name, const char* caption, bool checked_at_start,
                     bool checkable) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(checkable);
    action->setChecked(checked_at_start);
    return action;
}
} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quillvane V3.0 by Halvgrim"));
    // The design's client area; the frame makes up the outer 514 x 300.
    resize(506, 273);

    // Drawn elided within the space left of "&Parent"; its text stays the whole caption.
    Label1 = new qv::ElidedLabel(QStringLiteral("Scanned Disks:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(16, 16);

    ListBox1 = new qv::SortedListBox(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(16, 40, 473, 185);
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListBox1->installEventFilter(this);

    Button6 = make_button(this, "Button6", "&Parent", 416, 8);
    Button1 = make_button(this, "Button1", "&Add Disk", 16, 240);
    Button2 = make_button(this, "Button2", "Remove Disk", 96, 240);
    Button7 = make_button(this, "Button7", "&Rename Disk", 176, 240);
    Button3 = make_button(this, "Button3", "&Search", 256, 240);
    Button4 = make_button(this, "Button4", "A&bout", 336, 240);
    Button5 = make_button(this, "Button5", "&Quit", 416, 240);

    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setGeometry(176, 1, 1, 1);
    RichEdit1->setEnabled(false);
    RichEdit1->setVisible(false);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    ExportListtoFile1 =
        make_action(PopupMenu1, "ExportListtoFile1", "Export List to &File", false, false);
    ExportListtoClipboard1 = make_action(PopupMenu1, "ExportListtoClipboard1",
                                         "Export List to &Clipboard", false, false);
    ExportListtoPrint1 =
        make_action(PopupMenu1, "ExportListtoPrint1", "Export List to &Printer", false, false);
    N1 = PopupMenu1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    ExportFiles1 = make_action(PopupMenu1, "ExportFiles1", "&Export Files", true, true);
    IncludeFolders1 = make_action(PopupMenu1, "IncludeFolders1", "E&xport Folders", true, true);
    FullPathNames1 = make_action(PopupMenu1, "FullPathNames1", "Full Path &Names", false, true);

    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, Button4);
    setTabOrder(Button4, Button5);
    setTabOrder(Button5, ListBox1);
    setTabOrder(ListBox1, Button6);
    setTabOrder(Button6, Button7);
    ListBox1->setFocus();

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
    connect(ListBox1, &QAbstractItemView::doubleClicked, this, &TForm1::ListBox1DblClick);
    connect(ListBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(ListBox1->viewport()->mapToGlobal(at)); });
    qv::open_menu_from_keyboard(ListBox1, PopupMenu1);
    connect(ExportListtoFile1, &QAction::triggered, this, &TForm1::ExportListtoFile1Click);
    connect(ExportListtoClipboard1, &QAction::triggered, this,
            &TForm1::ExportListtoClipboard1Click);
    connect(ExportListtoPrint1, &QAction::triggered, this, &TForm1::ExportListtoPrint1Click);
    connect(ExportFiles1, &QAction::triggered, this, &TForm1::ExportFiles1Click);
    connect(IncludeFolders1, &QAction::triggered, this, &TForm1::IncludeFolders1Click);
    connect(FullPathNames1, &QAction::triggered, this, &TForm1::FullPathNames1Click);

    // Creating the main window empties the browse path and shows the disk list.
    FillList();
    scale_ = qv::scale_form(this);
    // After the scaling: the placement's minimum is already the scaled design size, and a window
    // raised to it first was scaled a second time.
    FormPlacement1 = new qv::FormPlacement(this, qv::program_file_name());
}

TForm1::~TForm1() {
    while (BrowsePath) {
        qv::DIRPATH* node = BrowsePath;
        BrowsePath = node->next;
        delete node;
    }
}

std::string TForm1::selected_item() const {
    int row = ListBox1->selected_row();
    return row < 0 ? std::string() : ListBox1->item(row);
}

void TForm1::FillList() {
    ListBox1->items()->clear();
    if (!browse_path_empty()) {
        // The folder level the browse path designates: read from the catalog file at once,
        // sorted once.
        qv::FolderLevel level = qv::fill_folder_level(BrowsePath);
        folder_path_ = std::move(level.folder_path);
        Label1->setText(QString::fromUtf8(folder_path_.data(), qsizetype(folder_path_.size())));
        Label1->setToolTip(Label1->text());
        fit_caption();
        ListBox1->items()->set_items(std::move(level.entries));
        return;
    }
    ListBox1->items()->set_items(qv::find_catalog_files());
    Label1->setText(QStringLiteral("Scanned Disks:"));
    Label1->setToolTip(QString());
    fit_caption();
}

void TForm1::Button1Click() {
    Form2->exec();
    FillList();
}

void TForm1::Button2Click() {
    std::string item = selected_item();
    if (!item.empty() && browse_path_empty()) qv::remove_catalog_file(item);
    FillList();
}

void TForm1::Button3Click() {
    Form6->exec();
}

void TForm1::Button4Click() {
    Form4->exec();
}

void TForm1::Button5Click() {
    close();
}

void TForm1::Button6Click() {
    qv::browse_path_remove_last(BrowsePath);
    FillList();
}

void TForm1::Button7Click() {
    if (selected_item().empty() || !browse_path_empty()) return;
    Form5->exec();
    FillList();
}

void TForm1::ListBox1DblClick() {
    const int row = ListBox1->selected_row();
    if (row < 0) return;
    std::string text = ListBox1->item(row);
    // At the disk list the item is a catalog file; below it only containers open.
    if (!browse_path_empty() && !qv::is_folder_item(text)) return;
    qv::browse_path_append(BrowsePath, std::move(text));
    FillList();
}

void TForm1::open_hit_folder(const std::string& catalog_file, std::string_view name,
                             std::string_view path) {
    // Checked before anything changes: a catalog that is gone leaves the window as it was.
    if (!qv::CatalogLineReader(catalog_file).is_open())
        throw std::runtime_error("Cannot open catalog " + catalog_file);
    qv::HitPlace place = qv::hit_place(name, path);
    // The whole path at once and one fill of its last level: the nodes are those a walk down
    // would have appended, and no level above needs listing on the way.
    qv::browse_path_clear(BrowsePath);
    qv::browse_path_append(BrowsePath, catalog_file);
    for (std::string& folder : place.folders)
        qv::browse_path_append(BrowsePath, std::move(folder));
    FillList();

    const std::vector<std::string>& items = ListBox1->items()->items();
    const auto at = std::find(items.begin(), items.end(), place.entry);
    if (at != items.end()) {
        const int row = int(at - items.begin());
        ListBox1->select_row(row);
        ListBox1->scrollTo(ListBox1->model()->index(row, 0), QAbstractItemView::PositionAtCenter);
    } else {
        // The catalog no longer lists the hit there (rescanned meanwhile): the level is shown
        // without a selection.
        ListBox1->select_row(-1);
        ListBox1->scrollToTop();
    }

    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    ListBox1->setFocus();
}

void TForm1::ListBox1KeyPress(char key) {
    if (ListBox1->selected_row() >= 0 && key == 13) ListBox1DblClick();
    if (key == 8) Button6Click();
}

void TForm1::FormResize() {
    // The rule is written for the outer size of the frame the window was designed in (8 pixels
    // wider and 27 higher than its client area). Linux frames differ, and are not even known at
    // the first resize, so the outer size is taken as the client size plus that design frame:
    // every control then stands where the design puts it, whatever the window manager draws.
    // With a larger font every designed length grows by the window's factor; each place is
    // rounded once, so the controls stand within a pixel of their scaled design places.
    const auto s = [this](int design) { return qv::scaled(design, scale_); };
    const auto W_minus = [&](int design) { return width() + s(qv::kDesignFrameWidth - design); };
    const auto H_minus = [&](int design) { return height() + s(qv::kDesignFrameHeight - design); };
    const int CW = width(), CH = height();
    ListBox1->resize(CW - s(33), CH - s(88));
    Button1->move(W_minus(498), H_minus(60));
    Button2->move(W_minus(418), H_minus(60));
    Button7->move(W_minus(338), H_minus(60));
    Button3->move(W_minus(258), H_minus(60));
    Button4->move(W_minus(178), H_minus(60));
    Button5->move(W_minus(98), H_minus(60));
    Button6->move(W_minus(98), Button6->y());
    fit_caption();
}

void TForm1::fit_caption() {
    // Its own height, and the width up to a gap before "&Parent" (the design leaves the
    // caption all the room left of the button).
    const int right = Button6->x() - qv::scaled(8, scale_);
    Label1->resize(std::max(0, right - Label1->x()), Label1->sizeHint().height());
}

void TForm1::ExportListtoFile1Click() {
    if (!SaveDialog1) {
        // Qt's own dialog never changes the process's current directory, so the catalog
        // directory stays where it is.
        SaveDialog1 = new QFileDialog(this);
        SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
        SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
        SaveDialog1->setFileMode(QFileDialog::AnyFile);
        SaveDialog1->setNameFilters(
            {QStringLiteral("All Files (*.*)"), QStringLiteral("Text Files (*.TXT)")});
        SaveDialog1->setDefaultSuffix(QString());
        SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite, false);
    }
    SaveDialog1->selectNameFilter(QStringLiteral("All Files (*.*)"));
    SaveDialog1->selectFile(SaveDialog1FileName);
    if (SaveDialog1->exec() != QDialog::Accepted) return;
    const QStringList chosen = SaveDialog1->selectedFiles();
    if (chosen.isEmpty()) return;
    SaveDialog1FileName = chosen.first();
    qv::export_lines_to_file(SaveDialog1FileName, export_list());
}

void TForm1::ExportListtoClipboard1Click() {
    qv::export_lines_to_clipboard(export_list());
}

void TForm1::ExportListtoPrint1Click() {
    const std::vector<std::string> lines = export_list();
    QString text;
    for (const std::string& line : lines) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += QString::fromUtf8(line.data(), qsizetype(line.size()));
    }
    RichEdit1->setPlainText(text);
    // The box stays disabled and invisible whatever the printer does.
    struct KeepHidden {
        QTextEdit* box;
        ~KeepHidden() {
            box->setEnabled(false);
            box->setVisible(false);
            box->hide();
        }
    } keep_hidden{RichEdit1};
    qv::export_lines_to_printer(lines);
}

std::vector<std::string> TForm1::export_list() const {
    qv::ExportMarks marks;
    marks.files = ExportFiles1->isChecked();
    marks.folders = IncludeFolders1->isChecked();
    marks.full_paths = FullPathNames1->isChecked();
    // The caption of Label1, as bytes: at a folder level the folder path as read.
    const std::string caption =
        browse_path_empty() ? Label1->text().toUtf8().toStdString() : folder_path_;
    return qv::build_export_list(ListBox1->items()->items(), browse_path_empty(), marks, caption);
}

// The three check marks only toggle; the exports read them.
void TForm1::ExportFiles1Click() {}

void TForm1::IncludeFolders1Click() {}

void TForm1::FullPathNames1Click() {}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListBox1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            ListBox1KeyPress(13);
        else if (key->key() == Qt::Key_Backspace)
            ListBox1KeyPress(8);
    }
    // The key goes on to the list's own handling.
    return QWidget::eventFilter(watched, event);
}
