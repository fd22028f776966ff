// Quillvane tests: qvcat search lists the hits as the results window does.
#include <QProcess>
#include <gtest/gtest.h>
#include <string>

#include "support/test_files.h"

using qv::test::TempDir;

namespace {

struct Outcome {
    int exit_code;
    std::string out;
};

Outcome qvcat_search(const std::string& dir, const QStringList& args) {
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(dir));
    process.start(QStringLiteral(QVCAT_PATH), QStringList{"search"} + args);
    process.waitForFinished(30000);
    return {process.exitCode(), process.readAllStandardOutput().toStdString()};
}

} // namespace

TEST(QvcatSearch, PrintsOnlyTheRowsInTheWindowsOrder) {
    TempDir dir;
    qv::test::write_file(
        dir / "MYDISK(c).qvl",
        "C:\\DOCS\\\r\nC:\\DOCS\\b.txt\r\nC:\\DOCS\\SUB\\\r\nC:\\A.TXT\r\nUnknown\r\n");
    Outcome run = qvcat_search(dir.path(), {"TXT"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "A.TXT\tC:\tMYDISK(c)\nb.txt\tC:\\DOCS\tMYDISK(c)\n");
    run = qvcat_search(dir.path(), {"--dirs", "docs", "sub"});
    EXPECT_EQ(run.out, "SUB\\\tC:\\DOCS\tMYDISK(c)\n");
    run = qvcat_search(dir.path(), {"unknown"});
    EXPECT_EQ(run.out, "Unknown\t\tMYDISK(c)\n");
    run = qvcat_search(dir.path(), {"nowhere"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    TempDir empty;
    run = qvcat_search(empty.path(), {"txt"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
}
