// Quillvane tests: qvcat search lists the hits as the results window does.
#include <QProcess>
#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "browser/work_catalog.h"
#include "support/locales.h"
#include "support/test_files.h"

using qv::test::TempDir;

namespace {

// Runs the qvcat program as a child process in a temporary directory and compares its standard
// output and exit code with the rows expected. A test first writes catalogs into its own
// directory, then starts the program there, and helpers cut the captured text into lines or
// Filenames. The program is handed no catalog path for a search, so the working directory alone
// decides what is searched. Locale and code page reach it through the environment or an option,
// never through the test process itself.
struct Outcome {
    int exit_code;
    std::string out;
};

Outcome qvcat(const std::string& dir, const QStringList& args,
              const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(dir));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QVCAT_PATH), args);
    process.waitForFinished(30000);
    return {process.exitCode(), process.readAllStandardOutput().toStdString()};
}

// The subcommand goes first and its options, such as --dirs, follow it. A test that needs its own
// environment, or an option before the subcommand, calls qvcat directly.
Outcome qvcat_search(const std::string& dir, const QStringList& args) {
    return qvcat(dir, QStringList{"search"} + args);
}

// A catalog of one archive as a scan writes it: qvcat archive's lines with the catalog's CR LF.
void write_archive_catalog(const std::string& catalog, const std::string& listing) {
    std::string crlf;
    for (char c : listing) {
        // Every line feed gets a carriage return, so a listing that already had CR LF would end up
        // with two.
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    qv::test::write_file(catalog, crlf);
}

// Text that ends in a line feed gives no empty last line: "a\nb\n" is two lines and "" is none, so
// the size is the number of rows.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The Filename of each printed row, in the order printed.
std::vector<std::string> printed_names(const std::string& out) {
    std::vector<std::string> names;
    for (const std::string& line : split_lines(out))
        names.push_back(line.substr(0, line.find('\t')));
    return names;
}

// All names lie directly below C:\, so the rows differ in the name alone and their order shows how
// names are compared.
std::string catalog_of_names(const std::vector<std::string>& names) {
    std::string bytes;
    for (const std::string& name : names)
        bytes += "C:\\" + name + "\r\n";
    return bytes;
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
    // A row needs both words: C:\DOCS\b.txt has docs but not sub and stays out. A folder's
    // Filename keeps its final backslash.
    run = qvcat_search(dir.path(), {"--dirs", "docs", "sub"});
    EXPECT_EQ(run.out, "SUB\\\tC:\\DOCS\tMYDISK(c)\n");
    // A line without a backslash has no folder, so its path column is empty and two tabs meet.
    run = qvcat_search(dir.path(), {"unknown"});
    EXPECT_EQ(run.out, "Unknown\t\tMYDISK(c)\n");
    run = qvcat_search(dir.path(), {"nowhere"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    // A directory without catalogs ends like a search without hits: exit code 1 and no output.
    TempDir empty;
    run = qvcat_search(empty.path(), {"txt"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
}

// Every hit's --locate line, handed to a shell as the operands of qvcat ls, lists the level
// that holds the hit, as "&Open Folder" opens it.
TEST(QvcatSearch, LocatePrintsTheLsOperandsOfEachHitsFolder) {
    TempDir dir;
    std::string catalog = qv::test::kWorkCatalog;
    // Names that are hard to hand on: a quote and spaces, which the shell would interpret, and a
    // folder called C: that looks like a drive.
    catalog += "C:\\it's here\\\r\nC:\\it's here\\a b.txt\r\nC:\\C:\\\r\nC:\\C:\\x.txt\r\n";
    qv::test::write_file(dir / "WORK(c).qvl", catalog);
    qv::test::write_file(dir / "TREE(d).QVL", "D:\\src\\\r\nD:\\src\\main.cpp\r\n");

    Outcome run = qvcat_search(dir.path(), {"--locate", "notes"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "'WORK(c).qvl' 'C:\\docs\\old.zip\\2019\\jan\\'\n");
    // A hit directly below the root has no folder operand; the catalog alone names that level.
    run = qvcat_search(dir.path(), {"--locate", "autoexec"});
    EXPECT_EQ(run.out, "'WORK(c).qvl'\n");
    run = qvcat_search(dir.path(), {"--locate", "--dirs", "it's"});
    // The rows a b.txt, then the folder itself.
    EXPECT_EQ(run.out, "'WORK(c).qvl' 'C:\\it'\\''s here\\'\n'WORK(c).qvl'\n");
    run = qvcat_search(dir.path(), {"--locate", "nowhere"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");

    // All rows, folders too: each located folder lists the row's Filename.
    const std::vector<std::string> rows = split_lines(qvcat_search(dir.path(), {"--dirs", ""}).out);
    // The same query and --dirs as above, so that place i belongs to row i.
    const std::vector<std::string> places =
        split_lines(qvcat_search(dir.path(), {"--locate", "--dirs", ""}).out);
    // The loop indexes places by row, so unequal sizes must stop the test here.
    ASSERT_EQ(places.size(), rows.size());
    ASSERT_GT(rows.size(), 15u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]);
        const std::string name = rows[i].substr(0, rows[i].find('\t'));
        QProcess shell;
        shell.setWorkingDirectory(QString::fromStdString(dir.path()));
        // The place is pasted into the script so that the shell undoes its quoting; the program's
        // path arrives as $0 and is not parsed.
        shell.start("sh", {"-c", QStringLiteral("\"$0\" ls ") + QString::fromStdString(places[i]),
                           QStringLiteral(QVCAT_PATH)});
        ASSERT_TRUE(shell.waitForFinished(30000));
        EXPECT_EQ(shell.exitCode(), 0) << places[i];
        const std::vector<std::string> listed =
            split_lines(shell.readAllStandardOutput().toStdString());
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << places[i];
    }
}

// A ZIP made with CP437 names (bsdtar) by a user in the C locale: the member is found by the
// word the user types, and --codepage reads a Shift-JIS archive there as Japanese.
TEST(QvcatSearch, FindsArchiveMembersStoredInADosCodePage) {
    TempDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides the other locale variables, and QUILLVANE_CODEPAGE from the caller's
    // environment must not affect how the names are read.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "QUILLVANE_CODEPAGE"})
        env.remove(QString::fromLatin1(name));
    env.insert("LC_ALL", "C");
    const QString zip437 =
        QString::fromStdString(qv::test::fixture("archive/zip/cp437-bsdtar.zip"));
    Outcome listed = qvcat(dir.path(), {"archive", zip437}, env);
    ASSERT_EQ(listed.exit_code, 0);
    write_archive_catalog(dir / "MYDISK(c).qvl", listed.out);
    Outcome run = qvcat_search(dir.path(), {"café"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find("café.txt\t"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Küche\tMYDISK(c)"), std::string::npos) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out; // one row

    const QString zip932 =
        QString::fromStdString(qv::test::fixture("archive/zip/cp932-bsdtar.zip"));
    listed = qvcat(dir.path(), {"--codepage", "932", "archive", zip932}, env);
    ASSERT_EQ(listed.exit_code, 0);
    // In Shift-JIS the second byte of both 表 and ソ is 0x5C, the backslash, so splitting the path
    // before decoding would cut these names apart.
    EXPECT_NE(listed.out.find("\\表\\ソフト.txt\n"), std::string::npos) << listed.out;
    write_archive_catalog(dir / "JP(d).qvl", listed.out);
    run = qvcat_search(dir.path(), {"ソフト"});
    EXPECT_NE(run.out.find("ソフト.txt\t"), std::string::npos) << run.out;

    // An unknown code page gives 2, distinct from the 1 of a search without hits.
    EXPECT_EQ(qvcat(dir.path(), {"--codepage", "no-such-page", "archive", zip932}, env).exit_code,
              2);
}

TEST(QvcatSearch, OrdersByTheCollationOfLcCollateNotTheLanguage) {
    ASSERT_EQ(qv::test::provide_test_locales(), std::vector<std::string>{});
    TempDir dir;
    qv::test::write_file(dir / "D(c).qvl", catalog_of_names({"a", "B", "z", "\xc3\xa4", "Z"}));
    // Swedish puts ä after z, English beside a. Both runs pair the collation with the other
    // language, so an order taken from the language would fail.
    const QProcessEnvironment swedish_collation =
        qv::test::environment_with_locale("en_US.UTF-8", "sv_SE.UTF-8");
    EXPECT_EQ(printed_names(qvcat(dir.path(), {"search", ""}, swedish_collation).out),
              (std::vector<std::string>{"a", "B", "z", "Z", "\xc3\xa4"}));
    const QProcessEnvironment english_collation =
        qv::test::environment_with_locale("sv_SE.UTF-8", "en_US.UTF-8", nullptr, "sv_SE.UTF-8");
    EXPECT_EQ(printed_names(qvcat(dir.path(), {"search", ""}, english_collation).out),
              (std::vector<std::string>{"a", "\xc3\xa4", "B", "z", "Z"}));

    // The C locale's byte order is code-point order: U+4E2D, U+FF58, U+1F600.
    TempDir wide;
    // Written in the reverse of the expected order. Comparing UTF-16 units would also fail:
    // U+1F600 starts with the surrogate D83D, which sorts before FF58.
    qv::test::write_file(wide / "D(c).qvl",
                         catalog_of_names({"\xf0\x9f\x98\x80", "\xef\xbd\x98", "\xe4\xb8\xad"}));
    const QProcessEnvironment c_utf8 =
        qv::test::environment_with_locale("sv_SE.UTF-8", "sv_SE.UTF-8", "C.UTF-8");
    EXPECT_EQ(printed_names(qvcat(wide.path(), {"search", ""}, c_utf8).out),
              (std::vector<std::string>{"\xe4\xb8\xad", "\xef\xbd\x98", "\xf0\x9f\x98\x80"}));

    // The whole table, each way of setting the locale.
    TempDir table;
    qv::test::write_file(table / "D(c).qvl", catalog_of_names(qv::test::kOrderCaptions));
    // The catalog stays the same for every row; only the environment changes between runs.
    for (const qv::test::LocaleOrder& row : qv::test::kCaptionOrders) {
        EXPECT_EQ(
            printed_names(
                qvcat(table.path(), {"search", ""}, qv::test::environment_with_locale(row)).out),
            row.order)
            << describe(row);
    }
}
