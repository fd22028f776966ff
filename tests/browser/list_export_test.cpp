// Quillvane tests: export to the real clipboard (read back by another X client) and to a real
// print queue (a private cupsd with a cups-pdf printer), through the desktop services.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "formlib/list_export.h"
#include "support/desktop_services.h"
#include "support/test_files.h"

using namespace qv;

namespace {

TEST(ClipboardExport, AnotherProgramReadsTheLinesWithCrLf) {
    const auto& services = test::desktop_services();
    if (!services.has_display()) GTEST_SKIP() << services.no_display;
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "not on the xcb platform";
    if (QStandardPaths::findExecutable("xclip").isEmpty()) GTEST_SKIP() << "xclip is missing";

    export_lines_to_clipboard({"C:\\docs\\letter.txt", "C:\\docs\\old.zip\\", "caf\xc3\xa9.txt"});
    int code = 0;
    QByteArray text =
        qv::test::run_serving_events("xclip", {"-o", "-selection", "clipboard"}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(text.toStdString(),
              "C:\\docs\\letter.txt\r\nC:\\docs\\old.zip\\\r\ncaf\xc3\xa9.txt\r\n");

    // Another export replaces what the clipboard held.
    export_lines_to_clipboard({"WORK(c).qvl"});
    text = qv::test::run_serving_events("xclip", {"-o", "-selection", "clipboard"}, &code);
    EXPECT_EQ(text.toStdString(), "WORK(c).qvl\r\n");
}

// The PDF files the queue has written so far.
std::vector<std::filesystem::path> pdfs(const std::string& dir) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().extension() == ".pdf") found.push_back(entry.path());
    return found;
}

std::size_t page_log_lines(const test::DesktopServices& services) {
    const std::string log = test::read_file(services.page_log);
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
}

// Waits until the server has logged one more finished job than `jobs_before` (it logs a job
// when its last page is through, so the PDF is complete), then returns the newest PDF.
std::filesystem::path wait_for_job(const test::DesktopServices& services, std::size_t jobs_before) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && page_log_lines(services) <= jobs_before)
        QApplication::processEvents(QEventLoop::AllEvents, 100);
    auto now = pdfs(services.pdf_dir);
    if (page_log_lines(services) <= jobs_before || now.empty()) return {};
    std::sort(now.begin(), now.end(), [](const auto& a, const auto& b) {
        return std::filesystem::last_write_time(a) < std::filesystem::last_write_time(b);
    });
    return now.back();
}

std::string pdf_text(const std::filesystem::path& pdf) {
    QProcess process;
    process.start("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
    process.waitForFinished(30000);
    return process.readAllStandardOutput().toStdString();
}

int pdf_pages(const std::filesystem::path& pdf) {
    QProcess process;
    process.start("pdfinfo", {QString::fromStdString(pdf.string())});
    process.waitForFinished(30000);
    for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
        if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
    return -1;
}

// The text lines of pdftotext output, blank lines and page breaks left out, trailing spaces
// trimmed.
std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\f' || line.back() == '\r'))
            line.pop_back();
        while (!line.empty() && (line.front() == '\f' || line.front() == ' '))
            line.erase(line.begin());
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

TEST(PrinterExport, OneJobWithTheTitleAndTheLinesOverSeveralPages) {
    const auto& services = test::desktop_services();
    if (!services.has_printer()) GTEST_SKIP() << services.no_printer;
    for (const char* tool : {"pdftotext", "pdfinfo"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is missing";

    // Enough lines to need a second page.
    std::vector<std::string> lines;
    for (int i = 0; i < 150; ++i)
        lines.push_back("C:\\WINDOWS\\SYSTEM\\file" + std::to_string(i) + ".dll");
    lines.push_back("C:\\WINDOWS\\SYSTEM\\");
    std::vector<std::size_t> laid_out;
    const std::size_t before = page_log_lines(services);
    export_lines_to_printer(lines, [&](std::size_t i) { laid_out.push_back(i); });
    ASSERT_EQ(laid_out.size(), lines.size());
    EXPECT_EQ(laid_out.back(), lines.size() - 1);

    const std::filesystem::path pdf = wait_for_job(services, before);
    ASSERT_FALSE(pdf.empty()) << "the queue wrote no PDF into " << services.pdf_dir;
    EXPECT_EQ(text_lines(pdf_text(pdf)), lines);
    EXPECT_GE(pdf_pages(pdf), 2);

    // The server's page log names the job by its title: the job's last line.
    std::string log = test::read_file(services.page_log);
    std::string last = log.substr(log.rfind('\n', log.size() - 2) + 1);
    EXPECT_NE(last.find(std::string(" ") + kPrintJobTitle + " "), std::string::npos) << log;
}

TEST(PrinterExport, AnEmptyListPrintsAJobWithoutText) {
    const auto& services = test::desktop_services();
    if (!services.has_printer()) GTEST_SKIP() << services.no_printer;
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is missing";
    const std::size_t before = page_log_lines(services);
    export_lines_to_printer({});
    const std::filesystem::path pdf = wait_for_job(services, before);
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(text_lines(pdf_text(pdf)), std::vector<std::string>{});
}

} // namespace
