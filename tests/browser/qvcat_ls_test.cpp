// Quillvane tests: qvcat ls lists a folder level in the main window's order, in the user's locale.
#include <QProcess>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/locales.h"
#include "support/test_files.h"

using qv::test::TempDir;

namespace {

// The lines qvcat ls prints for the top level of catalog, with the locale variables of its
// environment set as the row sets them.
std::vector<std::string> qvcat_ls(const std::string& dir, const qv::test::LocaleOrder& row) {
    QProcess process;
    process.setProcessEnvironment(qv::test::environment_with_locale(row));
    process.setWorkingDirectory(QString::fromStdString(dir));
    process.start(QStringLiteral(QVCAT_PATH), {"ls", "D(c).qvl"});
    process.waitForFinished(30000);
    std::vector<std::string> lines;
    const QList<QByteArray> out = process.readAllStandardOutput().split('\n');
    for (const QByteArray& line : out)
        if (!line.isEmpty()) lines.push_back(line.toStdString());
    return lines;
}

} // namespace

TEST(QvcatLs, IgnoresLetterCaseInTheCollationOfLcCollate) {
    ASSERT_EQ(qv::test::provide_test_locales(), std::vector<std::string>{});
    TempDir dir;
    std::string catalog = "C:\\\r\n";
    for (const std::string& item : qv::test::kListItems)
        catalog += "C:\\" + item + "\r\n";
    qv::test::write_file(dir / "D(c).qvl", catalog);
    for (const qv::test::LocaleOrder& row : qv::test::kListOrders)
        EXPECT_EQ(qvcat_ls(dir.path(), row), row.order) << describe(row);
}
