// Quillvane: export of a list of lines to the clipboard or the printer.
#include "formlib/list_export.h"

#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextLayout>

namespace qv {

namespace {

QString from_8bit(std::string_view bytes) {
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace

void export_lines_to_clipboard(const std::vector<std::string>& lines) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) throw ExportError("The clipboard is not available");
    clipboard->setText(from_8bit(join_crlf(lines)), QClipboard::Clipboard);
}

void export_lines_to_printer(const std::vector<std::string>& lines,
                             const std::function<void(std::size_t)>& every_line) {
    const QPrinterInfo target = QPrinterInfo::defaultPrinter();
    if (target.isNull() || target.printerName().isEmpty())
        throw ExportError("There is no default printer");

    QPrinter printer(target, QPrinter::HighResolution);
    printer.setDocName(QString::fromLatin1(kPrintJobTitle));
    printer.setCreator(QString::fromLatin1(kPrintJobTitle));
    printer.setFullPage(false);
    // Without a print system Qt quietly makes the printer a PDF writer with no file name;
    // what is asked for is a job on a real printer.
    if (printer.outputFormat() != QPrinter::NativeFormat || !printer.isValid() ||
        printer.printerName() != target.printerName())
        throw ExportError("There is no default printer");

    QPainter painter;
    if (!painter.begin(&printer))
        throw ExportError("Printing failed on " + target.printerName().toStdString());

    // The window font, 8 points, laid out in the printable area of each page.
    QFont font = QGuiApplication::font();
    font.setPointSizeF(8.0);
    // Plain glyphs, no ligatures: a file name prints letter for letter.
    font.setStyleStrategy(QFont::PreferNoShaping);
    painter.setFont(font);
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const qreal width = page.width();
    const qreal height = page.height();
    const qreal leading = painter.fontMetrics().leading();
    qreal y = 0;
    bool failed = false;

    std::size_t index = 0;
    for (const std::string& line : lines) {
        // A line wider than the page wraps, as the text box it is printed from wraps it.
        QTextLayout layout(from_8bit(line), font, painter.device());
        layout.beginLayout();
        for (QTextLine text_line = layout.createLine(); text_line.isValid();
             text_line = layout.createLine())
            text_line.setLineWidth(width);
        layout.endLayout();
        for (int i = 0; i < layout.lineCount(); ++i) {
            QTextLine text_line = layout.lineAt(i);
            const qreal line_height = text_line.height() + leading;
            if (y > 0 && y + line_height > height) {
                if (!printer.newPage()) {
                    failed = true;
                    break;
                }
                y = 0;
            }
            text_line.draw(&painter, QPointF(0, y - text_line.y()));
            y += line_height;
        }
        if (failed) break;
        if (every_line) every_line(index);
        ++index;
    }
    if (!painter.end() || failed || printer.printerState() == QPrinter::Error)
        throw ExportError("Printing failed on " + target.printerName().toStdString());
}

} // namespace qv
