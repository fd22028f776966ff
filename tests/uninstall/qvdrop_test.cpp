// Quillvane tests: qvdrop run as the program it is, under the offscreen platform, against
// installations laid out in temporary folders and against one made by the install step.
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QVariant>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

#include "install_fixture.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using namespace qv::test;

namespace {

// One message box as qvdrop's test hook reports it.
struct Box {
    // The numeric value of QMessageBox::Icon, kept as an int because it is read from a line of
    // text.
    int icon;
    std::string title;
    std::string text;
    bool operator==(const Box&) const = default;
};

// GoogleTest finds this overload by argument type and uses it to show boxes when a comparison
// fails.
void PrintTo(const Box& box, std::ostream* out) {
    *out << "{icon " << box.icon << ", \"" << box.title << "\", \"" << box.text << "\"}";
}

// These boxes are copied into kCases below, so they have to be defined before it: objects in one
// source file are initialized in order of definition.
const Box kSuccess{QMessageBox::NoIcon, "Success", "Successfully uninstalled Quillvane"};
const Box kWarning{QMessageBox::NoIcon, "Warning", "Some files could not be uninstalled"};
const Box kFailed{QMessageBox::NoIcon, "Error", "Uninstall Failed"};
Box invalid_data_type(const std::string& value) {
    return {QMessageBox::Critical, "Quillvane V3.0 Uninstall by Halvgrim",
            "Invalid data type for '" + value + "'."};
}

// The defaults describe a program that never started: no boxes, not ended, exit code -1. The exit
// code also stays -1 for runs expected to stay open.
struct QvdropRun {
    std::vector<Box> boxes;
    bool ended = false; // false: still running after its box, so the test ended it
    int exit_code = -1;
    std::string errors;
};

// Starts from the test's own environment but drops the variables that would lead away from home:
// the two XDG ones override folders below HOME, and DESTDIR would shift what the install step
// writes. Both qvdrop and the install step run with the result.
QProcessEnvironment qvdrop_environment(const std::string& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "DESTDIR"})
        env.remove(name);
    env.insert("HOME", QString::fromStdString(home));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QVDROP_TEST_AUTOANSWER", "1");
    return env;
}

// Runs qvdrop and answers its boxes. With stays_open the window is expected to remain after the
// box: the run is ended by the test once it has been seen to stay.
QvdropRun run_qvdrop(const std::string& program, const std::string& cwd,
                     const QProcessEnvironment& env, bool stays_open = false) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QString::fromStdString(cwd));
    // waitForReadyRead() watches only the current read channel, and the box reports arrive on
    // standard error.
    process.setReadChannel(QProcess::StandardError);
    process.start(QString::fromStdString(program), {});
    QvdropRun run;
    if (!process.waitForStarted(10000)) return run;
    QByteArray errors;
    if (stays_open) {
        // Collects output until a box is reported, or until 20 seconds pass without new output or
        // the program ends.
        while (!errors.contains("qvdrop-test-box") && process.waitForReadyRead(20000))
            errors += process.readAllStandardError();
        // Half a second is allowed for an unexpected exit. If the program does end, ended becomes
        // true and the caller's check fails.
        run.ended = process.waitForFinished(500);
        if (!run.ended) {
            process.kill();
            // Waits for the killed process to be gone before the caller takes its snapshot of the
            // folders.
            process.waitForFinished(10000);
        }
    } else {
        run.ended = process.waitForFinished(30000);
        run.exit_code = process.exitCode();
    }
    // Picks up what arrived after the last read; for a run that was simply waited for, this is the
    // whole output.
    errors += process.readAllStandardError();
    run.errors = errors.toStdString();
    for (const QByteArray& line : errors.split('\n')) {
        QList<QByteArray> fields = line.split('\t');
        // A report has five tab-separated fields: marker, icon, buttons, title and text.
        // "qvdrop-test-box", "0", "1024", "Error", "Uninstall Failed" becomes kFailed, while other
        // lines, such as Qt's own warnings, are skipped.
        if (fields.size() != 5 || fields[0] != "qvdrop-test-box") continue;
        EXPECT_EQ(fields[2].toInt(), int(QMessageBox::Ok)) << "a box with more than OK";
        run.boxes.push_back({fields[1].toInt(), fields[3].toStdString(), fields[4].toStdString()});
    }
    return run;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Joins path lists so that the expected removals can be written as sums. The left list is taken by
// value and extended, so the shared constants stay unchanged.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The fixture, relative to its root: HOME, the settings folder (XDG_CONFIG_HOME) with the key and
// qvane's placement record, the folder qvdrop starts in with a catalog, and the two folders.
const std::string kProgram = "Programs/Quillvane";
// This lies under HOME's default data folder, in line with qvdrop_environment(), which removes
// XDG_DATA_HOME.
const std::string kMenu = "home/.local/share/applications/Quillvane V3.0";
// The test points XDG_CONFIG_HOME at "config" below the root, which is why this path does not
// start with "home".
const std::string kKey = "config/Morvath/Quillvane.conf";
// The folders are known only once a test has its temporary root, so placeholders stand here. The
// quotes keep each path a single text value for QSettings, even if it holds a comma.
const std::string kStandardKey = "[V3.0]\nprogramdir=\"{prog}\"\nstartmenudir=\"{menu}\"\n";

// A snapshot has an entry for a folder as well as for its files, so the folder is added: five
// files and the folder make six paths.
const std::vector<std::string> kProgramGone =
    under(kProgram, kProgramFiles) + std::vector{kProgram};
const std::vector<std::string> kMenuGone = under(kMenu, kStartMenuFiles) + std::vector{kMenu};

// For files that a case deletes before the run: they are missing from the first snapshot, and
// without() would throw on them.
std::vector<std::string> all_but(std::vector<std::string> paths, const std::string& kept) {
    std::erase(paths, kept);
    return paths;
}

struct UninstallCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits only.
    const char* name;
    std::string key; // the settings file; "{prog}" and "{menu}" stand for the folders; "": none
    // Changes the finished fixture before the first snapshot, so its effects belong to the
    // starting state. Null when the standard layout is used as it is.
    std::function<void(const std::string& root)> arrange;
    Box box;
    std::vector<std::string> gone; // relative to the fixture's root
    bool window_stays_open = false;
    // Starts the qvdrop inside the program folder; arrange must first put the real program there,
    // since the fixture's file of that name is only text.
    bool from_program_folder = false;
};

// Prints the case by name; GoogleTest would otherwise dump the bytes of the structure.
void PrintTo(const UninstallCase& c, std::ostream* out) {
    *out << c.name;
}

// Each case gives the settings file, a change to the fixture, the one box expected and the exact
// paths that disappear. Whatever gone leaves out must survive, so the lists also show where a
// removal stops: with qvane.hlp absent, only qvane, qvane.gid and the key go, while readme.txt,
// qvdrop and the whole start menu folder remain.
const UninstallCase kCases[] = {
    {"AllPresentRemovesEverything", kStandardKey, nullptr, kSuccess,
     kProgramGone + kMenuGone + std::vector{kKey}},
    // The system lets a running program's file be deleted, so qvdrop removes itself as well.
    {"StartedFromTheProgramFolderRemovesItselfToo", kStandardKey,
     [](const std::string& root) {
         // fill_folder() has already made a text file of this name, and copy_file() would fail on
         // it without overwrite_existing.
         fs::copy_file(QVDROP_EXE, root + "/" + kProgram + "/qvdrop",
                       fs::copy_options::overwrite_existing);
     },
     kSuccess, kProgramGone + kMenuGone + std::vector{kKey}, false, true},
    {"GidAbsentChangesNothing", kStandardKey,
     [](const std::string& root) { fs::remove(root + "/" + kProgram + "/qvane.gid"); }, kSuccess,
     all_but(kProgramGone, kProgram + "/qvane.gid") + kMenuGone + std::vector{kKey}},
    {"HlpAbsentStillDeletesGidAndStopsThere", kStandardKey,
     [](const std::string& root) { fs::remove(root + "/" + kProgram + "/qvane.hlp"); }, kWarning,
     under(kProgram, {"qvane", "qvane.gid"}) + std::vector{kKey}},
    {"NoKeyTouchesNothing", "", nullptr, kFailed, {}},
    {"NoSettingsFolderCreatesNone",
     "",
     [](const std::string& root) { fs::remove_all(root + "/config"); },
     kFailed,
     {}},
    {"KeyWithoutTheVersionGroupIsStillDeleted",
     "[V2.0]\nprogramdir=\"{prog}\"\n",
     nullptr,
     kFailed,
     {kKey}},
    {"CatalogInTheProgramFolderKeepsIt", kStandardKey,
     [](const std::string& root) {
         // The added catalog keeps the folder from becoming empty. The expected list therefore
         // holds the five program files but neither the folder nor anything of the start menu.
         write_file(root + "/" + kProgram + "/MYDISK(d).qvl", "D:\\\r\n");
     },
     kWarning, under(kProgram, kProgramFiles) + std::vector{kKey}},
    {"ExtraFileInTheStartMenuFolderKeepsIt", kStandardKey,
     [](const std::string& root) { write_file(root + "/" + kMenu + "/notes.txt", "mine"); },
     kWarning, kProgramGone + under(kMenu, kStartMenuFiles) + std::vector{kKey}},
    // An empty value would aim the chain at the root folder.
    {"EmptyProgramdirDeletesNothing",
     "[V3.0]\nprogramdir=\nstartmenudir=\"{menu}\"\n",
     nullptr,
     kWarning,
     {kKey}},
    {"AbsentStartmenudirStopsAtTheStartMenu", "[V3.0]\nprogramdir=\"{prog}\"\n", nullptr, kWarning,
     kProgramGone + std::vector{kKey}},
    // In the settings file a comma-separated value is a list, not text.
    {"ListValueIsNotTextAndKeepsEverything",
     "[V3.0]\nprogramdir={prog}, x\nstartmenudir=\"{menu}\"\n",
     nullptr,
     invalid_data_type("programdir"),
     {},
     true},
    {"ByteArrayValueIsNotTextAndKeepsEverything",
     "[V3.0]\nprogramdir=\"{prog}\"\nstartmenudir=@ByteArray({menu})\n",
     nullptr,
     invalid_data_type("startmenudir"),
     {},
     true},
    {"LinkInPlaceOfTheProgramFolderIsNotFollowed",
     kStandardKey,
     [](const std::string& root) {
         // The files move to Programs/real and a relative link takes the folder's old place.
         // Snapshots list both, so the test would notice if the link or a file behind it were
         // removed.
         fs::rename(root + "/" + kProgram, root + "/Programs/real");
         fs::create_directory_symlink("real", root + "/" + kProgram);
     },
     kWarning,
     {kKey}},
};

class Uninstall : public ::testing::TestWithParam<UninstallCase> {};

// Lays out a separate tree for each case, runs qvdrop on it and compares the whole tree before and
// after. The order matters: the folders are filled, the key is written, arrange alters the result,
// and only then is the first snapshot taken.
TEST_P(Uninstall, RemovesWhatTheKeyNamesAndReportsIt) {
    const UninstallCase& c = GetParam();
    TempDir temp("qvdrop-run");
    std::string root = real_path(temp.path());
    std::string prog = root + "/" + kProgram;
    std::string menu = root + "/" + kMenu;
    fill_folder(prog, kProgramFiles);
    fill_folder(menu, kStartMenuFiles);
    // This is qvdrop's current directory during the run. Its catalog appears in no gone list, so
    // it must survive every case.
    fill_folder(root + "/catalogs", {"MYDISK(c).qvl"});
    fill_folder(root + "/config", {"qvane.conf"}); // qvane's window placement
    // The key's folder exists only where a key is written: qvdrop must not create it.
    if (!c.key.empty()) fs::create_directories(root + "/config/Morvath");
    if (!c.key.empty())
        write_file(root + "/" + kKey,
                   replace_all(replace_all(c.key, "{prog}", prog), "{menu}", menu));
    if (c.arrange) c.arrange(root);
    Snapshot before = snapshot(root);

    QProcessEnvironment env = qvdrop_environment(root + "/home");
    // qvdrop_environment() removed this variable; here it is set to the fixture's folder, where
    // the key was written.
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(root + "/config"));
    QvdropRun run = run_qvdrop(c.from_program_folder ? prog + "/qvdrop" : QVDROP_EXE,
                               root + "/catalogs", env, c.window_stays_open);

    // Comparing the whole list also fails on a second box or on none; the program's error output
    // is shown to explain it.
    EXPECT_EQ(run.boxes, std::vector<Box>{c.box}) << run.errors;
    // Equality works both ways: a file left behind, one removed too many, and one newly created
    // all fail.
    EXPECT_EQ(snapshot(root), without(before, c.gone));
    if (c.window_stays_open) {
        EXPECT_FALSE(run.ended) << "the window should stay open after the error box";
    } else {
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(run.exit_code, 0);
    }
}

// The case's name replaces the default index in the test name, so a single case can be picked with
// a filter.
INSTANTIATE_TEST_SUITE_P(Cases, Uninstall, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The keys of a desktop entry file, as written (escapes left as they are).
std::map<std::string, std::string> desktop_entry(const std::string& path) {
    std::map<std::string, std::string> keys;
    std::istringstream lines(read_file(path));
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first '=', so a value may contain more of them. Group headers and other
        // lines without one are skipped, and a repeated key keeps its last value.
        if (auto eq = line.find('='); eq != std::string::npos)
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

// The project's install step lays out exactly what qvdrop removes, for a user whose home and
// prefix are temporary folders; the prefix holds a space, as many real paths do.
TEST(InstallStep, InstallsWhatQvdropRemovesAndASecondRunFindsNoKey) {
    TempDir temp("qvdrop-install");
    std::string root = real_path(temp.path());
    std::string home = root + "/home";
    std::string prefix = root + "/install prefix";
    fs::create_directories(home + "/.config");
    // The placement file and the catalog below stand for the user's own data. They are in the
    // snapshot taken after installing and not among the expected removals, so both must outlive
    // the uninstall.
    write_file(home + "/.config/qvane.conf", "[TForm1]\nShowCmd=1\n");
    write_file(home + "/MYDISK(c).qvl", "C:\\\r\n");

    QProcess install;
    // HOME leads to the temporary folder here too, because the start menu entries and the key are
    // expected below it and not below the prefix.
    install.setProcessEnvironment(qvdrop_environment(home));
    install.start(QV_CMAKE, {"--install", QV_BUILD_DIR, "--component", "quillvane", "--prefix",
                             QString::fromStdString(prefix)});
    // ASSERT ends the test here, since without a finished installation none of the later checks
    // would mean anything.
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    std::string prog = prefix + "/lib/quillvane";
    std::string menu = home + "/.local/share/applications/Quillvane V3.0";
    std::string key = home + "/.config/Morvath/Quillvane.conf";
    std::vector<std::string> program_names, menu_names;
    // A snapshot is a sorted map, so the names come out in byte order and the expected lists below
    // have to be written in that order.
    for (const auto& [name, kind] : snapshot(prog))
        program_names.push_back(name);
    for (const auto& [name, kind] : snapshot(menu))
        menu_names.push_back(name);
    // qvane.gid is not among the installed files, yet the uninstall below must still report
    // success, as in the GidAbsentChangesNothing case.
    EXPECT_EQ(program_names,
              (std::vector<std::string>{"qvane", "qvane.hlp", "qvdrop", "readme.txt"}));
    EXPECT_EQ(menu_names, (std::vector<std::string>{"Help.desktop", "Quillvane V3.0.desktop",
                                                    "Read me.desktop", "Uninstall.desktop"}));
    EXPECT_EQ(::access((prog + "/qvane").c_str(), X_OK), 0);
    EXPECT_EQ(::access((prog + "/qvdrop").c_str(), X_OK), 0);
    EXPECT_EQ(read_file(prog + "/qvane.hlp"), read_file(QV_SOURCE_DIR "/dist/qvane.hlp"));

    // Each launcher starts what its name says.
    struct Launcher {
        const char* file;
        std::string exec;
    };
    // The quotes around the paths are part of the expected text: the prefix contains a space,
    // which would otherwise split the path into two arguments.
    for (const Launcher& l : {Launcher{"Quillvane V3.0.desktop", "\"" + prog + "/qvane\""},
                              Launcher{"Help.desktop", "less \"" + prog + "/qvane.hlp\""},
                              Launcher{"Read me.desktop", "xdg-open \"" + prog + "/readme.txt\""},
                              Launcher{"Uninstall.desktop", "\"" + prog + "/qvdrop\""}}) {
        auto entry = desktop_entry(menu + "/" + l.file);
        // For a missing key, operator[] yields an empty string, so the comparison fails with the
        // launcher's name.
        EXPECT_EQ(entry["Type"], "Application") << l.file;
        EXPECT_EQ(entry["Exec"], l.exec) << l.file;
    }

    {
        // The block ends the settings object's life before the snapshot is taken and before qvdrop
        // deletes the file.
        QSettings settings(QString::fromStdString(key), QSettings::IniFormat);
        // The type is checked as well as the text because qvdrop rejects a list: an unquoted comma
        // would make QSettings return one.
        EXPECT_EQ(settings.value("V3.0/programdir").typeId(), QMetaType::QString);
        EXPECT_EQ(settings.value("V3.0/programdir").toString().toStdString(), prog);
        EXPECT_EQ(settings.value("V3.0/startmenudir").toString().toStdString(), menu);
    }
    Snapshot home_before = snapshot(home);

    // The launcher's way: the installed qvdrop, from the program folder.
    QvdropRun first = run_qvdrop(prog + "/qvdrop", home, qvdrop_environment(home));
    EXPECT_EQ(first.boxes, std::vector<Box>{kSuccess}) << first.errors;
    EXPECT_FALSE(fs::exists(prog));
    // Only the key file goes from the settings: the folder .config/Morvath is not listed, so it
    // has to remain, now empty.
    EXPECT_EQ(
        snapshot(home),
        without(home_before, {".local/share/applications/Quillvane V3.0",
                              ".local/share/applications/Quillvane V3.0/Quillvane V3.0.desktop",
                              ".local/share/applications/Quillvane V3.0/Help.desktop",
                              ".local/share/applications/Quillvane V3.0/Read me.desktop",
                              ".local/share/applications/Quillvane V3.0/Uninstall.desktop",
                              ".config/Morvath/Quillvane.conf"}));

    // The installed qvdrop has deleted itself, so the second run uses the built one. The key is
    // gone as well, which leads to the same box as the NoKeyTouchesNothing case.
    QvdropRun second = run_qvdrop(QVDROP_EXE, home, qvdrop_environment(home));
    EXPECT_EQ(second.boxes, std::vector<Box>{kFailed}) << second.errors;
}

} // namespace
