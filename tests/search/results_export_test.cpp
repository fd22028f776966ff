// Quillvane tests: the results window's exports to the real clipboard (read back by another X
// client) and to a real print queue (a private cupsd with a cups-pdf printer).
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTextEdit>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "formlib/list_export.h"
#include "search/Unit7.h"
#include "search/results_model.h"
#include "support/desktop_services.h"
#include "support/test_files.h"

namespace {

// Widgets on the xcb platform reach for the session bus (the accessibility bridge), which
// these tests do not need and which is not theirs to use; without one nothing is left behind
// (libdbus keeps a read buffer of a failed autolaunch, which the leak checker reports).
const bool g_no_session_bus = [] {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qvtest-session-bus", 1);
    return true;
}();

std::size_t page_log_lines(const qv::test::DesktopServices& services) {
    const std::string log = qv::test::read_file(services.page_log);
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
}

// The PDF of the next job the server finishes after jobs_before, or an empty path.
std::filesystem::path wait_for_job(const qv::test::DesktopServices& services,
                                   std::size_t jobs_before) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && page_log_lines(services) <= jobs_before)
        QApplication::processEvents(QEventLoop::AllEvents, 100);
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(services.pdf_dir, ec))
        if (entry.path().extension() == ".pdf") found.push_back(entry.path());
    if (page_log_lines(services) <= jobs_before || found.empty()) return {};
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::filesystem::last_write_time(a) < std::filesystem::last_write_time(b);
    });
    return found.back();
}

// The printed text lines: blank lines and page breaks left out, runs of spaces as one (a
// proportional font does not keep the two spaces before the disk measurable as two).
std::vector<std::string> printed_lines(const std::filesystem::path& pdf) {
    QProcess process;
    process.start("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
    process.waitForFinished(30000);
    const std::string text = process.readAllStandardOutput().toStdString();
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '\n';
        if (c == '\n') {
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else if (c == ' ' || c == '\f' || c == '\r') {
            if (!line.empty() && line.back() != ' ') line += ' ';
        } else {
            line += c;
        }
    }
    return lines;
}

std::string one_space(std::string text) {
    std::string out;
    for (char c : text)
        if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    return out;
}

int g_pumps = 0;
void count_pump() {
    ++g_pumps;
}

class ResultsExport : public ::testing::Test {
  protected:
    void SetUp() override {
        Form7 = new TForm7;
        Form7->pump_step = count_pump;
        g_pumps = 0;
    }
    void TearDown() override {
        delete Form7;
        Form7 = nullptr;
    }
    // A file, a folder and an item directly below the root, as a search lists them.
    void fill_examples() {
        qv::ResultsModel* model = Form7->results();
        model->begin_disk("MYDISK(c)");
        model->append("A.TXT", "C:\\DOCS");
        model->append("SUB\\", "C:\\DOCS");
        model->append("B.TXT", "C:");
        model->publish();
    }
    void set_options(bool full_path, bool add_disk) {
        Form7->FullPathNames1->setChecked(full_path);
        Form7->AddDiskNames1->setChecked(add_disk);
    }
};

} // namespace

TEST_F(ResultsExport, TheClipboardGetsEveryRowInTheFourShapes) {
    const auto& services = qv::test::desktop_services();
    if (!services.has_display()) GTEST_SKIP() << services.no_display;
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "not on the xcb platform";
    if (QStandardPaths::findExecutable("xclip").isEmpty()) GTEST_SKIP() << "xclip is missing";
    fill_examples();
    struct Case {
        bool full_path, add_disk;
        const char* text;
    };
    const Case cases[] = {
        {false, false, "A.TXT\r\nSUB\\\r\nB.TXT\r\n"},
        {true, false, "C:\\DOCS\\A.TXT\r\nC:\\DOCS\\SUB\\\r\nC:\\B.TXT\r\n"},
        {false, true, "A.TXT  {MYDISK(c)}\r\nSUB\\  {MYDISK(c)}\r\nB.TXT  {MYDISK(c)}\r\n"},
        {true, true,
         "C:\\DOCS\\A.TXT  {MYDISK(c)}\r\nC:\\DOCS\\SUB\\  {MYDISK(c)}\r\nC:\\B.TXT  "
         "{MYDISK(c)}\r\n"},
    };
    for (const Case& c : cases) {
        set_options(c.full_path, c.add_disk);
        Form7->ExporttoClipboard1Click();
        int code = 0;
        const QByteArray text =
            qv::test::run_serving_events("xclip", {"-o", "-selection", "clipboard"}, &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(text.toStdString(), c.text) << c.full_path << c.add_disk;
    }
}

TEST_F(ResultsExport, ThePrinterGetsOneJobWithTheBracketedLines) {
    const auto& services = qv::test::desktop_services();
    if (!services.has_printer()) GTEST_SKIP() << services.no_printer;
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is missing";
    fill_examples();
    qv::ResultsModel* model = Form7->results();
    for (int i = 0; i < 37; ++i)
        model->append("F" + std::to_string(100 + i) + ".DLL", "C:\\WIN");
    model->publish();
    set_options(true, true);

    const std::size_t before = page_log_lines(services);
    Form7->ExporttoPrinter1Click();
    EXPECT_EQ(g_pumps, 3); // rows 0, 16 and 32 of 40
    EXPECT_FALSE(Form7->RichEdit1->isEnabled());
    EXPECT_TRUE(Form7->RichEdit1->isHidden());
    const std::filesystem::path pdf = wait_for_job(services, before);
    ASSERT_FALSE(pdf.empty()) << "the queue wrote no PDF into " << services.pdf_dir;
    std::vector<std::string> expected = {"C:\\DOCS\\A.TXT  [MYDISK(c)]",
                                         "C:\\DOCS\\SUB\\  [MYDISK(c)]", "C:\\B.TXT  [MYDISK(c)]"};
    for (int i = 0; i < 37; ++i)
        expected.push_back("C:\\WIN\\F" + std::to_string(100 + i) + ".DLL  [MYDISK(c)]");
    for (std::string& line : expected)
        line = one_space(line);
    EXPECT_EQ(printed_lines(pdf), expected);
    const std::string log = qv::test::read_file(services.page_log);
    const std::string last = log.substr(log.rfind('\n', log.size() - 2) + 1);
    EXPECT_NE(last.find(std::string(" ") + qv::kPrintJobTitle + " "), std::string::npos) << log;

    // An empty list still prints a job, without text.
    model->clear();
    const std::size_t jobs = page_log_lines(services);
    Form7->ExporttoPrinter1Click();
    const std::filesystem::path empty = wait_for_job(services, jobs);
    ASSERT_FALSE(empty.empty());
    EXPECT_TRUE(printed_lines(empty).empty());
}
