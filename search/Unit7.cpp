// Quillvane: the search results window: the hits of the last search, repeated names, export.
#include "search/Unit7.h"

#include <QAction>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <exception>

#include "formlib/form_scale.h"
#include "formlib/keyboard_menu.h"
#include "formlib/list_export.h"
#include "formlib/standard_error_box.h"
#include "search/Unit6.h"
#include "search/matcher.h"
#include "search/parallel_search.h"
#include "search/results.h"
#include "search/results_model.h"

TForm7* Form7 = nullptr;

// Hands a search's hits to the list: rows are appended with sorting off and shown to the view
// in batches, at most every 15 ms, rather than one signal per row.
class TForm7::Sink : public qv::SearchSink {
  public:
    explicit Sink(TForm7& form) : form_(form) {}

    void begin_catalog(std::string_view disk, std::string_view file_name) override {
        form_.ListView1->setCursor(Qt::WaitCursor);
        form_.model_->begin_disk(disk, file_name);
        since_publish_.start();
    }
    void add_row(std::string_view name, std::string_view path) override {
        form_.model_->append(name, path);
    }
    void end_catalog() override {
        form_.model_->publish();
        form_.ListView1->unsetCursor();
    }
    void pump() override {
        if ((++pumps_ & 255) == 0 && since_publish_.elapsed() >= 15) {
            form_.model_->publish();
            since_publish_.restart();
        }
        form_.pump_step();
    }

  private:
    TForm7& form_;
    QElapsedTimer since_publish_;
    unsigned pumps_ = 0;
};

namespace {

QAction* make_action(QMenu* menu, const char* name, const char* caption, bool checkable) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(checkable);
    return action;
}

// SearchBusy for the length of a marking, cleared however it ends.
struct MarkingBusy {
    MarkingBusy() { qv::SearchBusy = true; }
    ~MarkingBusy() { qv::SearchBusy = false; }
};

} // namespace

TForm7::TForm7(QWidget* parent)
    : QWidget(parent, Qt::Window), sink_(std::make_unique<Sink>(*this)),
      model_(new qv::ResultsModel(this)) {
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("Search results"));
    // The design's client area; the frame makes up the outer 515 x 297.
    resize(507, 270);

    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setGeometry(1, 1, 1, 1);
    RichEdit1->setFocusPolicy(Qt::NoFocus); // only for printing: the keys go to the list

    ListView1 = new QTableView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(model_);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSortingEnabled(false);
    ListView1->setShowGrid(false);
    ListView1->setWordWrap(false);
    ListView1->setCornerButtonEnabled(false);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->verticalHeader()->hide();
    ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 4);
    QHeaderView* header = ListView1->horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const double factor = qv::form_scale(font());
    header->resizeSection(0, qv::scaled(150, factor));
    header->resizeSection(1, qv::scaled(250, factor));
    header->resizeSection(2, qv::scaled(100, factor));
    // "Disk" takes the width the list has left, so that at the window's starting size the three
    // columns fit beside the vertical scroll bar and no horizontal one is needed.
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ListView1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    OpenFolder1 = make_action(PopupMenu1, "OpenFolder1", "&Open Folder", false);
    N3 = PopupMenu1->addSeparator();
    N3->setObjectName(QStringLiteral("N3"));
    HighlightDublicates1 =
        make_action(PopupMenu1, "HighlightDublicates1", "&Highlight Dublicates", false);
    N1 = PopupMenu1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    ExporttoFile1 = make_action(PopupMenu1, "ExporttoFile1", "Export List to &File", false);
    ExporttoClipboard1 =
        make_action(PopupMenu1, "ExporttoClipboard1", "Export List to &Clipboard", false);
    ExporttoPrinter1 =
        make_action(PopupMenu1, "ExporttoPrinter1", "Export List to &Printer", false);
    N2 = PopupMenu1->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    FullPathNames1 = make_action(PopupMenu1, "FullPathNames1", "Full Path &Names", true);
    AddDiskNames1 = make_action(PopupMenu1, "AddDiskNames1", "&Add Disk Names", true);

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    SaveDialog1->setNameFilters(
        {QStringLiteral("All Files (*.*)"), QStringLiteral("Text Files (*.TXT)")});
    SaveDialog1->setDefaultSuffix(QString());

    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at));
    });
    qv::open_menu_from_keyboard(ListView1, PopupMenu1);
    connect(ListView1, &QAbstractItemView::doubleClicked, this, &TForm7::ListView1DblClick);
    ListView1->installEventFilter(this);
    // "&Open Folder" follows the current row: set by the user, gone when a search clears the list.
    connect(ListView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TForm7::update_open_folder);
    connect(model_, &QAbstractItemModel::modelReset, this, &TForm7::update_open_folder);
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TForm7::update_open_folder);
    update_open_folder();
    connect(OpenFolder1, &QAction::triggered, this, &TForm7::OpenFolder1Click);
    connect(HighlightDublicates1, &QAction::triggered, this, &TForm7::HighlightDublicates1Click);
    connect(ExporttoFile1, &QAction::triggered, this, &TForm7::ExporttoFile1Click);
    connect(ExporttoClipboard1, &QAction::triggered, this, &TForm7::ExporttoClipboard1Click);
    connect(ExporttoPrinter1, &QAction::triggered, this, &TForm7::ExporttoPrinter1Click);
    connect(FullPathNames1, &QAction::triggered, this, &TForm7::FullPathNames1Click);
    connect(AddDiskNames1, &QAction::triggered, this, &TForm7::AddDiskNames1Click);
    qv::scale_form(this);
}

TForm7::~TForm7() = default;

qv::SearchSink& TForm7::search_sink() {
    return *sink_;
}

void TForm7::FormCloseQuery(QObject*, bool& CanClose) {
    CanClose = !qv::SearchBusy;
}

void TForm7::closeEvent(QCloseEvent* event) {
    bool can_close = true;
    FormCloseQuery(this, can_close);
    if (can_close)
        event->accept(); // closing hides the window; the rows stay until the next search
    else
        event->ignore();
}

void TForm7::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (centred_) return;
    centred_ = true;
    if (QScreen* s = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TForm7::ListView1DblClick() {
    const QModelIndex at = ListView1->currentIndex();
    if (at.isValid()) open_folder_of(at.row());
}

void TForm7::ListView1KeyPress(char key) {
    const QModelIndex at = ListView1->currentIndex();
    if (key == 13 && at.isValid()) open_folder_of(at.row());
}

void TForm7::OpenFolder1Click() {
    const QModelIndex at = ListView1->currentIndex();
    if (at.isValid()) open_folder_of(at.row());
}

void TForm7::open_folder_of(int row) {
    // While a search runs the main window sits under the modal Search dialog, and the rows are
    // still moving: nothing opens then.
    if (!open_folder || (Form6 && Form6->searching())) return;
    if (row < 0 || row >= model_->published_rows()) return;
    const qv::ResultRows& rows = model_->rows();
    const auto r = static_cast<std::size_t>(row);
    // Copies: the handler may pump messages, and a later search clears the rows.
    const std::string catalog = rows.catalog_file(r);
    const std::string name(rows.name(r)), path(rows.path(r));
    // The standard error box is shown from here rather than left to the application object:
    // these handlers run inside Qt's own mouse, key and menu handling, which an exception must
    // not unwind (Qt's frames are not exception-safe and would leak or lose their state).
    try {
        open_folder(catalog, name, path);
    } catch (const std::exception& e) {
        qv::ShowStandardErrorBox(QString::fromUtf8(e.what()));
    }
}

void TForm7::update_open_folder() {
    OpenFolder1->setEnabled(ListView1->currentIndex().isValid());
}

bool TForm7::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListView1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) ListView1KeyPress(13);
    }
    // The key goes on to the list's own handling.
    return QWidget::eventFilter(watched, event);
}

void TForm7::HighlightDublicates1Click() {
    if (qv::SearchBusy) return;
    MarkingBusy busy;
    ListView1->setCursor(Qt::WaitCursor);
    model_->publish();
    const qv::ResultRows& rows = model_->rows();
    const int n = model_->rowCount();
    // Each run of equal captions keeps its first row as it is; the rest of the run is selected,
    // in one selection at the end: a selection of many single rows built one by one costs time
    // that grows with the square of their number.
    QItemSelection marked;
    int run_start = -1;
    for (int i = 1; i < n; ++i) {
        pump_step();
        const bool repeat =
            rows.name(static_cast<std::size_t>(i)) == rows.name(static_cast<std::size_t>(i - 1));
        if (repeat && run_start < 0) run_start = i;
        if (!repeat && run_start >= 0) {
            marked.select(model_->index(run_start, 0), model_->index(i - 1, 0));
            run_start = -1;
        }
    }
    if (run_start >= 0) marked.select(model_->index(run_start, 0), model_->index(n - 1, 0));
    if (!marked.isEmpty())
        ListView1->selectionModel()->select(marked, QItemSelectionModel::Select |
                                                        QItemSelectionModel::Rows);
    ListView1->unsetCursor();
}

void TForm7::ExporttoFile1Click() {
    if (!last_export_file_.isEmpty()) SaveDialog1->selectFile(last_export_file_);
    if (SaveDialog1->exec() != QDialog::Accepted) return;
    const QStringList chosen = SaveDialog1->selectedFiles();
    if (chosen.isEmpty()) return;
    last_export_file_ = chosen.first();
    export_to_file(last_export_file_);
}

void TForm7::export_to_file(const QString& path) {
    model_->publish();
    qv::export_lines_to_file(path, qv::export_lines(model_->rows(), FullPathNames1->isChecked(),
                                                    AddDiskNames1->isChecked(),
                                                    qv::ExportTarget::FileOrClipboard));
}

void TForm7::ExporttoClipboard1Click() {
    model_->publish();
    qv::export_lines_to_clipboard(qv::export_lines(model_->rows(), FullPathNames1->isChecked(),
                                                   AddDiskNames1->isChecked(),
                                                   qv::ExportTarget::FileOrClipboard));
}

void TForm7::ExporttoPrinter1Click() {
    RichEdit1->clear();
    model_->publish();
    // The printed lines are laid out straight from this list; a rich text box holding a
    // million lines would cost far more than the printing itself.
    const std::vector<std::string> lines =
        qv::export_lines(model_->rows(), FullPathNames1->isChecked(), AddDiskNames1->isChecked(),
                         qv::ExportTarget::Printer);
    auto* pump = pump_step;
    qv::export_lines_to_printer(lines, [pump](std::size_t i) {
        if (i % 16 == 0) pump();
    });
    RichEdit1->setEnabled(false);
    RichEdit1->hide();
}

// Both options are checkable menu items: choosing one has turned its check mark over already,
// and nothing else happens.
void TForm7::FullPathNames1Click() {}

void TForm7::AddDiskNames1Click() {}

void TForm7::take_input_during_modal(QWidget* dialog) {
    if (!dialog || !dialog->isVisible() || !dialog->isModal() || !dialog->windowHandle()) return;
    if (!windowHandle()) create();
    QWindow* own = windowHandle();
    if (!own) return;
    if (!modal_input_) own_transient_parent_ = own->transientParent();
    modal_input_ = true;
    // A modal dialog blocks every window except its own transient children.
    own->setTransientParent(dialog->windowHandle());
}

void TForm7::bring_to_front() {
    show();
    raise();
    activateWindow();
    QTimer::singleShot(0, this, [this] {
        if (!isVisible()) return;
        raise();
        activateWindow();
    });
}

void TForm7::end_input_during_modal() {
    if (!modal_input_) return;
    modal_input_ = false;
    if (QWindow* own = windowHandle()) own->setTransientParent(own_transient_parent_);
}

void SearchCatalogFile(TForm7* results, const std::string& file_name, bool hide_directories,
                       qv::ParallelSearch* ahead) {
    const std::string query = Form6 ? Form6->Edit1->text().toStdString() : std::string();
    if (ahead)
        ahead->search(results->search_sink(), file_name, query, hide_directories);
    else
        qv::SearchCatalogFile(results->search_sink(), file_name, query, hide_directories);
}
