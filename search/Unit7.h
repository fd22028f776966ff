// Quillvane: the search results window: the hits of the last search, repeated names, export.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/pump.h"

class QAction;
class QFileDialog;
class QMenu;
class QTableView;
class QTextEdit;
class QWindow;

namespace qv {
class ParallelSearch;
class ResultsModel;
class SearchSink;
} // namespace qv

class TForm7 : public QWidget {
    Q_OBJECT
  public:
    explicit TForm7(QWidget* parent = nullptr);
    ~TForm7() override;

    // Handlers, named after their control and event.
    void FormCloseQuery(QObject* Sender, bool& CanClose); // closing only when SearchBusy is clear
    void ListView1DblClick();         // opens the folder of the row double-clicked
    void ListView1KeyPress(char key); // Enter (13) opens the folder of the current row
    void OpenFolder1Click();          // opens the folder of the current row
    void HighlightDublicates1Click(); // selects every row whose caption repeats the one above
    void ExporttoFile1Click();
    void ExporttoClipboard1Click();
    void ExporttoPrinter1Click();
    void FullPathNames1Click();
    void AddDiskNames1Click();

    // The file export once a name is chosen: writes every row's line to path.
    void export_to_file(const QString& path);

    // The rows of the list and the sink a search hands its hits to.
    qv::ResultsModel* results() const { return model_; }
    qv::SearchSink& search_sink();

    // While a modal dialog searches, this window is shown from inside its modal loop; this lets
    // it take input all the same (scrolling, the close box, the popup menu), as the design
    // means, until end_input_during_modal() hands it back to its own parent window.
    void take_input_during_modal(QWidget* dialog);
    // Shows the window in front of the others with the focus, and once more when the event loop
    // next turns: the modal dialog that starts a search closes right after showing it, and the
    // window manager may then hand the focus back to the window under the dialog.
    void bring_to_front();
    void end_input_during_modal();

    QTableView* ListView1;         // the report-style list: Filename, Path, Disk
    QTextEdit* RichEdit1;          // 1 x 1; cleared before a print, disabled and hidden after it
    QMenu* PopupMenu1;             // the popup menu of ListView1
    QAction* OpenFolder1;          // "&Open Folder", enabled while a row is current
    QAction* N3;                   // separator
    QAction* HighlightDublicates1; // "&Highlight Dublicates"
    QAction* N1;                   // separator
    QAction* ExporttoFile1;        // "Export List to &File"
    QAction* ExporttoClipboard1;   // "Export List to &Clipboard"
    QAction* ExporttoPrinter1;     // "Export List to &Printer"
    QAction* N2;                   // separator
    QAction* FullPathNames1;       // "Full Path &Names", off at start
    QAction* AddDiskNames1;        // "&Add Disk Names", off at start
    QFileDialog* SaveDialog1;      // the file export's save dialog

    // Opens a hit's folder in the main window: catalog file, Filename and Path of the row. The
    // program points it at the main window (create_forms); unset, opening does nothing.
    std::function<void(const std::string& catalog_file, std::string_view name,
                       std::string_view path)>
        open_folder;

    // The message-pump step of the long loops here and of the search; tests put their own.
    void (*pump_step)() = qv::ProcessMessages;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void open_folder_of(int row);
    void update_open_folder();

    class Sink;
    std::unique_ptr<Sink> sink_;
    qv::ResultsModel* model_;
    QPointer<QWindow> own_transient_parent_;
    bool modal_input_ = false;
    bool centred_ = false;
    QString last_export_file_;
};

extern TForm7* Form7;

// Searches one catalog file for the words in the Search dialog's Edit1 (read now, at the start
// of this file) and appends its hits to the list of the results window. With ahead, the file
// is one of the search's list and its hits come from the workers reading ahead.
void SearchCatalogFile(TForm7* results, const std::string& file_name, bool hide_directories,
                       qv::ParallelSearch* ahead = nullptr);
