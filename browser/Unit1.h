// Quillvane: the main window: the disk list, folder browsing and list export.
#pragma once

#include <QWidget>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/dirpath.h"

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QPushButton;
class QTextEdit;

namespace qv {
class FormPlacement;
class SortedListBox;
} // namespace qv

class TForm1 : public QWidget {
    Q_OBJECT
  public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Refills ListBox1 and Label1 for the level the browse path designates.
    void FillList();

    // Handlers, named after their control and event.
    void Button1Click(); // "&Add Disk"
    void Button2Click(); // "Remove Disk"
    void Button3Click(); // "&Search"
    void Button4Click(); // "A&bout"
    void Button5Click(); // "&Quit"
    void Button6Click(); // "&Parent"
    void Button7Click(); // "&Rename Disk"
    void ListBox1DblClick();
    void ListBox1KeyPress(char key);
    void FormResize();
    void ExportListtoFile1Click();
    void ExportListtoClipboard1Click();
    void ExportListtoPrint1Click();
    void ExportFiles1Click();
    void IncludeFolders1Click();
    void FullPathNames1Click();

    // Opens the folder that holds a search hit, as if the user had walked down to it: the browse
    // path becomes the catalog file (relative to the catalog directory) and the folders of the
    // hit's Path (hit_place), one folder-level fill lists that level, the hit's entry (its
    // Filename) is selected and scrolled into view, and the window comes to the front with the
    // list focused. Throws std::runtime_error "Cannot open catalog NAME" when the catalog file
    // cannot be read (removed or renamed since the search); the window is then left as it was.
    void open_hit_folder(const std::string& catalog_file, std::string_view name,
                         std::string_view path);

    // The text of the selected item of ListBox1, or empty when none is selected.
    std::string selected_item() const;
    bool browse_path_empty() const { return BrowsePath == nullptr; }

    QLabel* Label1;                    // "Scanned Disks:" or the current folder path
    qv::SortedListBox* ListBox1;       // the disks, or the entries of one folder level
    QPushButton* Button6;              // "&Parent"
    QPushButton* Button1;              // "&Add Disk"
    QPushButton* Button2;              // "Remove Disk"
    QPushButton* Button7;              // "&Rename Disk"
    QPushButton* Button3;              // "&Search"
    QPushButton* Button4;              // "A&bout"
    QPushButton* Button5;              // "&Quit"
    QTextEdit* RichEdit1;              // hidden; serves only for printing
    qv::FormPlacement* FormPlacement1; // keeps the window's placement across runs
    QMenu* PopupMenu1;                 // the popup menu of ListBox1
    QAction* ExportListtoFile1;        // "Export List to &File"
    QAction* ExportListtoClipboard1;   // "Export List to &Clipboard"
    QAction* ExportListtoPrint1;       // "Export List to &Printer"
    QAction* N1;                       // separator
    QAction* ExportFiles1;             // "&Export Files", checked at start
    QAction* IncludeFolders1;          // "E&xport Folders", checked at start
    QAction* FullPathNames1;           // "Full Path &Names"

    // The browse path: the catalog file name, then each folder descended into (with its
    // trailing backslash). Empty: the disk list is shown. Owned by the main window.
    qv::DIRPATH* BrowsePath = nullptr;

    // The save-file dialog of "Export List to &File" (made when first needed), and the name
    // chosen in it last, offered again the next time.
    QFileDialog* SaveDialog1 = nullptr;
    QString SaveDialog1FileName;

    // The lines an export writes: the items the check marks take, in the list's order.
    std::vector<std::string> export_list() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Gives Label1 the room left of "&Parent", where it draws its caption elided.
    void fit_caption();

    std::string folder_path_; // the caption of Label1 at a folder level, as read
    double scale_ = 1.0;      // the designed geometry's factor for the window's font
};

extern TForm1* Form1;
