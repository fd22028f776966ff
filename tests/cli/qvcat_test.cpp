// Quillvane tests: qvcat as a terminal user and a script meet it. One table of invocations,
// each run as its own process in a fresh catalog folder, with the exact standard output,
// standard error and exit status it must give: to pipes, and to a pseudo-terminal of the
// test's own for what a terminal shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "support/test_files.h"

using qv::test::TempDir;

namespace {

// The catalog folders the invocations run in.
enum class Fixture {
    Work,    // two catalogs, a folder named like one, a text file, a ZIP with hostile names
    Small,   // one catalog of three lines
    Empty,   // no catalog at all
    Tarball, // a compressed TAR archive of photos, photos.tgz
};

// Where the invocation's standard output and standard error go.
enum class Terminal {
    None, // both are pipes
    Both, // both are the same pseudo-terminal: `out` is what it shows, `err` stays empty
    File, // standard output is redirected to a file (`> file`), standard error is a pipe
};

// One row of a table: a command line, the folder it runs in and what must come back. Rows list
// their values by position, so a new field belongs at the end; the fields from env on have
// defaults, which lets many rows stop after exit_code. The text @DIR@ in args, env and the
// expected output stands for the path of the temporary folder, which is known only at run time.
struct Invocation {
    const char* name;
    std::vector<std::string> args;
    Fixture fixture;
    std::string out;
    std::string err;
    int exit_code;
    std::vector<std::string> env = {}; // besides LC_ALL=C.UTF-8
    Terminal terminal = Terminal::None;
    // The folder's entries afterwards (sorted, folders with a trailing "/"), when given.
    std::vector<std::string> folder_after = {};
    // A file of the folder afterwards and its bytes, when given.
    std::string file_after = {};
    // Compared whenever file_after is set, even if empty: the row for an export that finds nothing
    // expects hits.txt to hold no bytes.
    std::string file_bytes = {};
    // With an empty out the same flag applies to err instead, as in the row without a command,
    // whose usage text goes to standard error.
    bool out_is_prefix = false; // the usage text: only its start is fixed here
};

// Lines of a catalog whose names hold escape sequences, a lone byte that is not UTF-8, a C1
// control and a right-to-left override. The literal is broken after \x9b because a hex escape
// takes in every hex digit that follows, and the 2 of 2J would become part of it. The rename row
// compares the moved file with this same string.
const std::string kWork = "C:\\usr\\\r\n"
                          "C:\\usr\\share\\\r\n"
                          "C:\\usr\\share\\doc\\\r\n"
                          "C:\\usr\\share\\doc\\README\r\n"
                          "C:\\usr\\share\\doc\\notes.zip\\\r\n"
                          "C:\\usr\\share\\doc\\notes.zip\\2019\\\r\n"
                          "C:\\usr\\share\\doc\\notes.zip\\2019\\jan.txt\r\n"
                          "C:\\usr\\share\\empty\\\r\n"
                          "C:\\evil\x1b]2;TITLE\a.mp4\r\n"
                          "C:\\clear\x1b[2J.txt\r\n"
                          "C:\\csi\xc2\x9b"
                          "2J.txt\r\n"
                          "C:\\caf\xe9.txt\r\n"
                          "C:\\na\xc3\xafve.txt\r\n"
                          "C:\\Readme.txt\r\n"
                          "C:\\rtl\xe2\x80\xaegpj.exe\x7f\r\n";
// A second disk with its own readme.txt, so that a search for readme has to gather and order hits
// from two catalogs.
const std::string kOther = "D:\\music\\\r\nD:\\readme.txt\r\n";

// Fills an empty folder with what the fixture promises. check calls it once for each row, so a row
// that renames or removes files cannot affect the next.
void make_fixture(Fixture fixture, const TempDir& dir) {
    switch (fixture) {
    case Fixture::Work:
        qv::test::write_file(dir / "WORK(c).qvl", kWork);
        qv::test::write_file(dir / "OTHER(d).qvl", kOther);
        // notes.txt and FOLDER.qvl are there to be refused: the first has no catalog extension,
        // the second has one but is a folder. Listing shows FOLDER.qvl all the same, while rename
        // and remove have to leave it alone.
        qv::test::write_file(dir / "notes.txt", "not a catalog\n");
        ::mkdir((dir / "FOLDER.qvl").c_str(), 0755);
        qv::test::write_file(dir / "escapes.zip",
                             qv::test::read_file(qv::test::fixture("cli/escapes.zip")));
        break;
    case Fixture::Small:
        qv::test::write_file(dir / "A(c).qvl", "C:\\x\\\r\nC:\\x\\b.txt\r\nC:\\a.txt\r\n");
        break;
    case Fixture::Empty:
        break;
    case Fixture::Tarball:
        qv::test::write_file(dir / "photos.tgz", qv::test::read_file(qv::test::fixture(
                                                     "archive/compressed/photos.tgz")));
        break;
    }
}

// Puts the folder's path in place of each @DIR@. The text is taken by value, so the tables keep
// their placeholders for the next use.
std::string replaced(std::string text, const std::string& dir) {
    // The search starts again from the beginning after each replacement, so it ends as long as the
    // path put in does not itself hold @DIR@; 5 is the length of that placeholder.
    for (std::size_t at; (at = text.find("@DIR@")) != std::string::npos;)
        text.replace(at, 5, dir);
    return text;
}

// The exit_code stays at -1 when a pipe or terminal could not be made. No row expects that value,
// so such a run fails instead of passing by chance.
struct Outcome {
    std::string out, err;
    int exit_code = -1;
};

// Reads the descriptors until each reports its end (a closed pipe, or EIO from a terminal
// whose last user went), then reaps the child.
Outcome collect(pid_t child, int out_fd, int err_fd) {
    Outcome outcome;
    // Both descriptors are watched in one loop. Reading one to its end first could lock up: the
    // child would block on the other once that pipe was full.
    std::vector<pollfd> fds = {{out_fd, POLLIN, 0}};
    if (err_fd >= 0) fds.push_back({err_fd, POLLIN, 0});
    while (!fds.empty()) {
        // Thirty seconds in which nothing arrives, or a failed poll, ends the reading with what
        // has been gathered so far.
        if (::poll(fds.data(), fds.size(), 30000) <= 0) break;
        // The index moves on inside the body, since erasing an entry brings the next one into the
        // same place.
        for (std::size_t i = 0; i < fds.size();) {
            char buf[4096];
            if (fds[i].revents == 0) {
                ++i;
                continue;
            }
            // A hang-up leads to a read as well: data still waiting comes out first, and the end
            // shows up later as 0 or an error.
            const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                (fds[i].fd == out_fd ? outcome.out : outcome.err).append(buf, std::size_t(got));
                ++i;
            } else if (got < 0 && errno == EINTR) {
                // An interrupted read says nothing about the end, so the descriptor stays in the
                // list and is tried again.
                ++i;
            } else {
                // The end of a pipe gives 0 and that of a terminal EIO; both drop the descriptor,
                // and the outer loop stops when the list is empty.
                fds.erase(fds.begin() + static_cast<long>(i));
            }
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal is given the shell's number for it, so signal 11 becomes 139 and
    // cannot be taken for one of the small statuses in the tables.
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::close(out_fd);
    if (err_fd >= 0) ::close(err_fd);
    return outcome;
}

// Runs argv in dir with the environment changes. Standard input is /dev/null.
Outcome run(const std::vector<std::string>& argv, const std::string& dir,
            const std::vector<std::string>& env, Terminal terminal) {
    // These are pointers into argv's strings, not copies, so argv must live until execv. The cast
    // is there because execv takes char* but leaves the text unchanged.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Runs in the forked child and does not return: either execv replaces the process or _exit
    // ends it with 127, the shell's status for a command that was not found. Without that exit the
    // child would go on as a second test runner.
    auto start_child = [&]() {
        ::chdir(dir.c_str());
        ::setenv("LC_ALL", "C.UTF-8", 1);
        // The row's variables come after LC_ALL, so a row with LC_ALL=C replaces the default
        // C.UTF-8. putenv stores the pointer itself, which holds because env outlives the call to
        // execv.
        for (const std::string& e : env)
            ::putenv(const_cast<char*>(e.c_str()));
        // With no input to wait for, a program that reads standard input meets its end at once
        // instead of hanging the test.
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::execv(args[0], args.data());
        ::_exit(127);
    };
    if (terminal == Terminal::Both) {
        int master = -1, slave = -1;
        // The raw settings are passed to openpty, so they are in force before the child writes its
        // first byte.
        termios raw{};
        ::cfmakeraw(&raw); // what the program writes arrives as written: no CR before LF
        if (::openpty(&master, &slave, nullptr, &raw, nullptr) != 0) return {};
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(master);
            ::setsid();
            ::dup2(slave, 1);
            ::dup2(slave, 2);
            ::close(slave);
            start_child();
        }
        ::close(slave);
        // The parent has closed its own slave end by now. While it held one, the terminal would
        // still have a user and the reads from master would not end when the child does.
        return collect(child, master, -1);
    }
    int out_pipe[2], err_pipe[2];
    // Close-on-exec keeps the original pipe ends out of qvcat, while the copies made by dup2 lose
    // the flag and survive as descriptors 1 and 2.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return {};
    const std::string out_file = dir + "/stdout.txt";
    const pid_t child = ::fork();
    if (child == 0) {
        // In the file case nothing is written to the output pipe. Its end is reported once the
        // child's copies close at execv, and collect goes on with standard error alone.
        if (terminal == Terminal::File)
            ::dup2(::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        else
            ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        start_child();
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // The parent's write ends are closed above; with them open the pipes would not report their
    // end after qvcat exits.
    Outcome outcome = collect(child, out_pipe[0], err_pipe[0]);
    if (terminal == Terminal::File) {
        // Read after collect has reaped the child, so the file is complete. It replaces the empty
        // text from the pipe, and the file is then removed so that it does not show among the
        // folder's entries.
        outcome.out = qv::test::read_file(out_file);
        ::unlink(out_file.c_str());
    }
    return outcome;
}

// Lists the folder in the form of folder_after: names in byte order, with a slash after folders,
// so that FOLDER.qvl/ cannot be mistaken for a file.
std::vector<std::string> folder_entries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    while (dirent* e = d ? ::readdir(d) : nullptr) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        // lstat looks at the entry itself, so a link to a folder is listed without the slash.
        if (::lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) name += '/';
        names.push_back(name);
    }
    if (d) ::closedir(d);
    // Byte order puts capitals first: WORK(c).qvl comes before escapes.zip. Expected lists must
    // follow that, unlike the order ls prints, which ignores case.
    std::sort(names.begin(), names.end());
    return names;
}

// Checks one invocation against its row, in a fresh folder made from its fixture. setup,
// when given, is a shell command run first in a mount namespace of the invocation's own.
void check(const Invocation& row, const std::string& setup = {}) {
    SCOPED_TRACE(row.name);
    TempDir dir("qvcli");
    make_fixture(row.fixture, dir);
    std::vector<std::string> argv;
    if (!setup.empty()) {
        // The shell runs the setup, then exec puts qvcat in its place, so the output and exit
        // status seen by the test are those of qvcat. QVCAT_PATH fills $0 and the arguments
        // appended below fill $@. The setup stands in braces, not in a subshell, so a cd in it
        // still holds for qvcat; its own output goes to setup.log, out of the compared streams.
        argv = {"/usr/bin/unshare",
                "--mount",
                "--propagation",
                "private",
                "/bin/sh",
                "-c",
                "{ " + replaced(setup, dir.path()) + "; } >setup.log 2>&1 || exit 99; " +
                    "exec \"$0\" \"$@\"",
                QVCAT_PATH};
    } else {
        argv = {QVCAT_PATH};
    }
    for (const std::string& a : row.args)
        argv.push_back(replaced(a, dir.path()));
    std::vector<std::string> env;
    for (const std::string& e : row.env)
        env.push_back(replaced(e, dir.path()));
    const Outcome got = run(argv, dir.path(), env, row.terminal);
    // 99 is reserved for a setup that failed, so its log is shown instead of a list of misleading
    // differences. ASSERT leaves check here.
    ASSERT_NE(got.exit_code, 99) << "setup failed: " << qv::test::read_file(dir / "setup.log");
    // A prefix row cuts the real output to the expected length before comparing. With an empty out
    // nothing is left to compare, and the next check turns to standard error.
    if (row.out_is_prefix)
        EXPECT_EQ(got.out.substr(0, row.out.size()), replaced(row.out, dir.path()));
    else
        EXPECT_EQ(got.out, replaced(row.out, dir.path()));
    // For the row without a command out is empty and err holds the start of the usage text. The
    // help row has text in out, so its standard error must be exactly empty.
    if (row.out_is_prefix && row.out.empty())
        EXPECT_EQ(got.err.substr(0, row.err.size()), row.err);
    else
        EXPECT_EQ(got.err, replaced(row.err, dir.path()));
    EXPECT_EQ(got.exit_code, row.exit_code);
    // An empty list means that the row makes no claim about the folder, not that the folder must
    // be empty.
    if (!row.folder_after.empty()) {
        std::vector<std::string> entries = folder_entries(dir.path());
        std::erase(entries, "setup.log");
        EXPECT_EQ(entries, row.folder_after);
    }
    if (!row.file_after.empty()) {
        EXPECT_EQ(qv::test::read_file(dir / row.file_after), row.file_bytes);
    }
}

// The Work folder as make_fixture leaves it, in the order of folder_entries. Rows that must change
// nothing compare against it.
const std::vector<std::string> kWorkFolder = {"FOLDER.qvl/", "OTHER(d).qvl", "WORK(c).qvl",
                                              "escapes.zip", "notes.txt"};

// The catalog name and both drive letters are fixed by the disk's label and the letter store.
const std::string kDiskSetup =
    "truncate -s 4M img && "
    "mkfs.ext4 -q -F -L QVCLI -U 0a1b2c3d-1111-4222-8333-444455556666 img && "
    "mkdir -p @DIR@/MNT && mount -o loop img @DIR@/MNT && rmdir @DIR@/MNT/lost+found && "
    "mkdir @DIR@/MNT/docs && printf x > @DIR@/MNT/docs/a.txt && mkdir -p config/qvane && "
    "printf '[drives]\\n1\\\\key=mount:%s\\n1\\\\letter=q\\n1\\\\seen=1\\nsize=1\\n' @DIR@/MNT "
    "> config/qvane/drives.conf";

// Builds the setup for one mount point. The result still holds @DIR@, which replaced fills in
// later; after, when given, is a further command that runs once the disk is mounted and filled.
std::string disk_setup(const std::string& mount_point, const std::string& after = {}) {
    std::string setup = kDiskSetup;
    // 9 is the length of @DIR@/MNT. The same path has to go into the mount commands and into the
    // key in drives.conf, so that the stored letter belongs to the disk that is mounted.
    for (std::size_t at; (at = setup.find("@DIR@/MNT")) != std::string::npos;)
        setup.replace(at, 9, mount_point);
    return after.empty() ? setup : setup + " && " + after;
}

} // namespace

TEST(Qvcat, EveryCommandGivesExactlyItsRowsMessagesAndExitStatus) {
    // The rows fix a few rules between them. Status 0 is success, 1 means that something named was
    // not found or could not be done, 2 is a wrong command line and 3 a drive that is not there.
    // Search also gives 1 when it finds nothing, with no message unless -v asks for the captions.
    // With pipes, results go to standard output and captions and messages to standard error, so a
    // script needs no filter. Export ends lines with LF on standard output but with CR LF in a
    // file named by -o.
    const std::vector<Invocation> rows = {
        // The program itself.
        {"help",
         {"--help"},
         Fixture::Empty,
         "usage: qvcat [--codepage CP] COMMAND [ARGS...]\n",
         "",
         0,
         {},
         Terminal::None,
         {},
         {},
         {},
         true},
        {"no command is a usage error",
         {},
         Fixture::Empty,
         "",
         "usage: qvcat [--codepage CP] COMMAND",
         2,
         {},
         Terminal::None,
         {},
         {},
         {},
         true},
        {"version", {"--version"}, Fixture::Empty, "qvcat (Quillvane) 3.0\n", "", 0},
        {"unknown command",
         {"frob"},
         Fixture::Empty,
         "",
         "qvcat: unknown command 'frob' (see qvcat --help)\n",
         2},
        {"an unknown code page",
         {"--codepage", "cp-none", "ls"},
         Fixture::Empty,
         "",
         "qvcat: unknown code page 'cp-none'\n",
         2},
        {"--codepage without its value",
         {"--codepage"},
         Fixture::Empty,
         "",
         "usage: qvcat --codepage CP COMMAND [ARGS...]\n",
         2},
        {"--codepage before a command",
         {"--codepage=850", "ls"},
         Fixture::Work,
         "FOLDER.qvl\nOTHER(d).qvl\nWORK(c).qvl\n",
         "",
         0},

        // ls: the disk list, folder paths in one argument or several, and folders not held.
        {"ls without a catalog lists the disk list",
         {"ls"},
         Fixture::Work,
         "FOLDER.qvl\nOTHER(d).qvl\nWORK(c).qvl\n",
         "",
         0},
        {"ls -v gives the caption on stderr",
         {"ls", "-v"},
         Fixture::Work,
         "FOLDER.qvl\nOTHER(d).qvl\nWORK(c).qvl\n",
         "Scanned Disks:\n",
         0},
        {"ls of a nested folder in one argument",
         {"ls", "WORK(c).qvl", "usr\\share\\doc\\"},
         Fixture::Work,
         "notes.zip\\\nREADME\n",
         "",
         0},
        {"ls of a path with slashes into an archive",
         {"ls", "WORK(c).qvl", "usr/share/doc/notes.zip/2019"},
         Fixture::Work,
         "jan.txt\n",
         "",
         0},
        {"ls of an archive folder as its own argument",
         {"ls", "WORK(c).qvl", "usr\\share\\doc", "notes.zip\\"},
         Fixture::Work,
         "2019\\\n",
         "",
         0},
        {"ls with one argument per level",
         {"ls", "WORK(c).qvl", "usr\\", "share", "doc"},
         Fixture::Work,
         "notes.zip\\\nREADME\n",
         "",
         0},
        {"ls of a path that begins with the drive",
         {"ls", "-v", "WORK(c).qvl", "c:\\usr"},
         Fixture::Work,
         "share\\\n",
         "C:\\usr\\\n",
         0},
        {"ls of an empty folder",
         {"ls", "WORK(c).qvl", "usr\\share\\empty\\"},
         Fixture::Work,
         "",
         "",
         0},
        {"ls of a folder the catalog lacks",
         {"ls", "WORK(c).qvl", "nope\\"},
         Fixture::Work,
         "",
         "qvcat ls: no folder 'nope\\' in WORK(c).qvl\n",
         1},
        {"ls of a folder the catalog lacks, deeper",
         {"ls", "WORK(c).qvl", "usr/share/nope"},
         Fixture::Work,
         "",
         "qvcat ls: no folder 'usr\\share\\nope\\' in WORK(c).qvl\n",
         1},
        {"ls of a file",
         {"ls", "WORK(c).qvl", "usr\\share\\doc\\README"},
         Fixture::Work,
         "",
         "qvcat ls: 'usr\\share\\doc\\README' in WORK(c).qvl is a file, not a folder\n",
         1},
        {"ls of a catalog that is not there",
         {"ls", "NONE(c).qvl"},
         Fixture::Work,
         "",
         "qvcat ls: cannot open catalog 'NONE(c).qvl'\n",
         1},
        {"ls with an unknown option",
         {"ls", "-x", "WORK(c).qvl"},
         Fixture::Work,
         "",
         "qvcat ls: unknown option '-x'\nusage: qvcat ls [-v] [CATALOG [FOLDER...]]\n",
         2},

        // Names with control characters: exact bytes to a pipe, visible to a terminal.
        {"ls to a pipe keeps the catalog's bytes",
         {"ls", "WORK(c).qvl"},
         Fixture::Work,
         "caf\xe9.txt\nclear\x1b[2J.txt\ncsi\xc2\x9b"
         "2J.txt\nevil\x1b]2;TITLE\a.mp4\nna\xc3\xafve.txt\nReadme.txt\n"
         "rtl\xe2\x80\xaegpj.exe\x7f\nusr\\\n",
         "",
         0},
        {"ls to a terminal shows control characters",
         {"ls", "WORK(c).qvl"},
         Fixture::Work,
         "C:\\\ncaf<E9>.txt\nclear^[[2J.txt\ncsi<U+009B>2J.txt\nevil^[]2;TITLE^G.mp4\n"
         "na\xc3\xafve.txt\nReadme.txt\nrtl<U+202E>gpj.exe^?\nusr\\\n",
         "",
         0,
         {},
         Terminal::Both},
        {"ls to a terminal in a locale that is not UTF-8",
         {"ls", "WORK(c).qvl"},
         Fixture::Work,
         "C:\\\ncaf<E9>.txt\nclear^[[2J.txt\ncsi<C2><9B>2J.txt\nevil^[]2;TITLE^G.mp4\n"
         "na<C3><AF>ve.txt\nReadme.txt\nrtl<E2><80><AE>gpj.exe^?\nusr\\\n",
         "",
         0,
         {"LC_ALL=C"},
         Terminal::Both},
        {"search to a pipe keeps the catalog's bytes",
         {"search", "evil"},
         Fixture::Work,
         "evil\x1b]2;TITLE\a.mp4\tC:\tWORK(c)\n",
         "",
         0},
        {"search to a terminal shows control characters and the captions",
         {"search", "evil"},
         Fixture::Work,
         "Search results: Working...\nevil^[]2;TITLE^G.mp4\tC:\tWORK(c)\n"
         "Search results: One match found\n",
         "",
         0,
         {},
         Terminal::Both},
        {"archive to a pipe keeps the member names' bytes",
         {"archive", "escapes.zip"},
         Fixture::Work,
         "escapes.zip\\\nescapes.zip\\clear\x1b[2J.txt\nescapes.zip\\docs\\\n"
         "escapes.zip\\docs\\title\x1b]2;OWNED\a.txt\n",
         "",
         0},
        {"archive to a terminal shows them",
         {"archive", "escapes.zip"},
         Fixture::Work,
         "escapes.zip\\\nescapes.zip\\clear^[[2J.txt\nescapes.zip\\docs\\\n"
         "escapes.zip\\docs\\title^[]2;OWNED^G.txt\n",
         "",
         0,
         {},
         Terminal::Both},

        // search: only rows on stdout; captions on request; the words.
        {"search prints only the rows",
         {"search", "readme"},
         Fixture::Work,
         "README\tC:\\usr\\share\\doc\tWORK(c)\nReadme.txt\tC:\tWORK(c)\nreadme.txt\tD:\tOTHER(d)"
         "\n",
         "",
         0},
        {"search > file leaves only the rows in the file",
         {"search", "-v", "evil"},
         Fixture::Work,
         "evil\x1b]2;TITLE\a.mp4\tC:\tWORK(c)\n",
         "Search results: Working...\nSearch results: One match found\n",
         0,
         {},
         Terminal::File},
        {"search -v gives the captions on stderr",
         {"search", "-v", "readme"},
         Fixture::Work,
         "README\tC:\\usr\\share\\doc\tWORK(c)\nReadme.txt\tC:\tWORK(c)\nreadme.txt\tD:\tOTHER(d)"
         "\n",
         "Search results: Working...\nSearch results: 3 matches found\n",
         0},
        {"search with folders",
         {"search", "--dirs", "zip"},
         Fixture::Work,
         "2019\\\tC:\\usr\\share\\doc\\notes.zip\tWORK(c)\n"
         "jan.txt\tC:\\usr\\share\\doc\\notes.zip\\2019\tWORK(c)\n"
         "notes.zip\\\tC:\\usr\\share\\doc\tWORK(c)\n",
         "",
         0},
        {"search that finds nothing", {"search", "nowhere"}, Fixture::Work, "", "", 1},
        {"search -v that finds nothing",
         {"search", "nowhere", "-v"},
         Fixture::Work,
         "",
         "Search results: Working...\nSearch results: No matches found\n",
         1},
        {"search for a word that begins with a dash",
         {"search", "--", "-v"},
         Fixture::Work,
         "",
         "",
         1},
        {"search without words is a usage error",
         {"search", "--dirs"},
         Fixture::Work,
         "",
         "qvcat search: no search words (an empty word '' matches every line)\n"
         "usage: qvcat search [-v] [--dirs] [--locate] WORD...\n",
         2},
        {"search for the empty word lists every file line",
         {"search", ""},
         Fixture::Small,
         "a.txt\tC:\tA(c)\nb.txt\tC:\\x\tA(c)\n",
         "",
         0},
        {"search --dirs for the empty word lists every line",
         {"search", "--dirs", ""},
         Fixture::Small,
         "a.txt\tC:\tA(c)\nb.txt\tC:\\x\tA(c)\nx\\\tC:\tA(c)\n",
         "",
         0},
        {"search without catalogs",
         {"search", "txt"},
         Fixture::Empty,
         "",
         "qvcat search: no catalog (*.qvl) in the current directory\n",
         1},
        {"search -v without catalogs",
         {"search", "-v", "txt"},
         Fixture::Empty,
         "",
         "Search results: Working...\n"
         "qvcat search: no catalog (*.qvl) in the current directory\n",
         1},

        // rename and remove: "&Rename Disk" and "Remove Disk".
        {"rename",
         {"rename", "WORK(c).qvl", "NEW(c).qvl"},
         Fixture::Work,
         "",
         "",
         0,
         {},
         Terminal::None,
         {"FOLDER.qvl/", "NEW(c).qvl", "OTHER(d).qvl", "escapes.zip", "notes.txt"},
         "NEW(c).qvl",
         kWork},
        {"rename never replaces a catalog",
         {"rename", "WORK(c).qvl", "OTHER(d).qvl"},
         Fixture::Work,
         "",
         "qvcat rename: cannot rename 'WORK(c).qvl' to 'OTHER(d).qvl': File exists\n",
         1,
         {},
         Terminal::None,
         kWorkFolder,
         "OTHER(d).qvl",
         kOther},
        {"rename never replaces a folder",
         {"rename", "WORK(c).qvl", "FOLDER.qvl"},
         Fixture::Work,
         "",
         "qvcat rename: cannot rename 'WORK(c).qvl' to 'FOLDER.qvl': File exists\n",
         1,
         {},
         Terminal::None,
         kWorkFolder},
        {"rename to a name without .qvl",
         {"rename", "WORK(c).qvl", "work.txt"},
         Fixture::Work,
         "",
         "qvcat rename: 'work.txt' does not end in .qvl: it is no longer listed as a catalog\n",
         0,
         {},
         Terminal::None,
         {"FOLDER.qvl/", "OTHER(d).qvl", "escapes.zip", "notes.txt", "work.txt"}},
        {"rename to the same name changes nothing",
         {"rename", "WORK(c).qvl", "WORK(c).qvl"},
         Fixture::Work,
         "",
         "",
         0,
         {},
         Terminal::None,
         kWorkFolder},
        {"rename of a file that is no catalog",
         {"rename", "notes.txt", "notes.qvl"},
         Fixture::Work,
         "",
         "qvcat rename: no catalog 'notes.txt' in the current directory\n",
         1,
         {},
         Terminal::None,
         kWorkFolder},
        {"rename with one name",
         {"rename", "WORK(c).qvl"},
         Fixture::Work,
         "",
         "usage: qvcat rename OLD NEW\n",
         2},
        {"remove",
         {"remove", "OTHER(d).qvl"},
         Fixture::Work,
         "",
         "",
         0,
         {},
         Terminal::None,
         {"FOLDER.qvl/", "WORK(c).qvl", "escapes.zip", "notes.txt"}},
        {"remove never removes a folder",
         {"remove", "FOLDER.qvl"},
         Fixture::Work,
         "",
         "qvcat remove: 'FOLDER.qvl' is a folder, not a catalog: nothing removed\n",
         1,
         {},
         Terminal::None,
         kWorkFolder},
        {"remove of a file that is no catalog",
         {"remove", "notes.txt"},
         Fixture::Work,
         "",
         "qvcat remove: no catalog 'notes.txt' in the current directory\n",
         1,
         {},
         Terminal::None,
         kWorkFolder},
        {"remove without a name",
         {"remove"},
         Fixture::Work,
         "",
         "usage: qvcat remove CATALOG...\n",
         2},

        // export: the windows' line shapes, to stdout or to a file as the windows write it.
        {"export ls with full paths",
         {"export", "ls", "--full-paths", "WORK(c).qvl", "usr\\share\\doc"},
         Fixture::Work,
         "C:\\usr\\share\\doc\\notes.zip\\\nC:\\usr\\share\\doc\\README\n",
         "",
         0},
        {"export ls of the folders",
         {"export", "ls", "WORK(c).qvl", "usr/share/doc", "--dirs"},
         Fixture::Work,
         "notes.zip\\\n",
         "",
         0},
        {"export ls of the files",
         {"export", "ls", "--files", "WORK(c).qvl", "usr/share/doc"},
         Fixture::Work,
         "README\n",
         "",
         0},
        {"export ls of the disk list takes every item",
         {"export", "ls", "--files", "--full-paths"},
         Fixture::Work,
         "Scanned Disks:FOLDER.qvl\nScanned Disks:OTHER(d).qvl\nScanned Disks:WORK(c).qvl\n",
         "",
         0},
        {"export ls to a file",
         {"export", "ls", "-o", "list.txt", "WORK(c).qvl", "usr\\share\\doc"},
         Fixture::Work,
         "",
         "",
         0,
         {},
         Terminal::None,
         {},
         "list.txt",
         "notes.zip\\\r\nREADME\r\n"},
        {"export ls of a folder the catalog lacks",
         {"export", "ls", "WORK(c).qvl", "nope"},
         Fixture::Work,
         "",
         "qvcat export: no folder 'nope\\' in WORK(c).qvl\n",
         1},
        {"export ls to a file that cannot be created",
         {"export", "ls", "--output=@DIR@/no/such/list.txt", "WORK(c).qvl"},
         Fixture::Work,
         "",
         "qvcat export: Cannot create file @DIR@/no/such/list.txt\n",
         1},
        {"export search with full paths and disk names",
         {"export", "search", "--full-paths", "--disk-names", "readme"},
         Fixture::Work,
         "C:\\usr\\share\\doc\\README  {WORK(c)}\nC:\\Readme.txt  {WORK(c)}\n"
         "D:\\readme.txt  {OTHER(d)}\n",
         "",
         0},
        {"export search to a file",
         {"export", "search", "--disk-names", "-o", "hits.txt", "readme"},
         Fixture::Work,
         "",
         "",
         0,
         {},
         Terminal::None,
         {},
         "hits.txt",
         "README  {WORK(c)}\r\nReadme.txt  {WORK(c)}\r\nreadme.txt  {OTHER(d)}\r\n"},
        {"export search of folders",
         {"export", "search", "--dirs", "--full-paths", "2019"},
         Fixture::Work,
         "C:\\usr\\share\\doc\\notes.zip\\2019\\\nC:\\usr\\share\\doc\\notes.zip\\2019\\jan.txt\n",
         "",
         0},
        {"export search that finds nothing writes an empty file",
         {"export", "search", "-o", "hits.txt", "nowhere"},
         Fixture::Work,
         "",
         "",
         1,
         {},
         Terminal::None,
         {},
         "hits.txt",
         ""},
        {"export search without words",
         {"export", "search", "-o", "hits.txt"},
         Fixture::Work,
         "",
         "qvcat export: no search words (an empty word '' matches every line)\n"
         "usage: qvcat export search [-o FILE] [--full-paths] [--disk-names] [--dirs] WORD...\n",
         2,
         {},
         Terminal::None,
         kWorkFolder},
        {"export of neither",
         {"export"},
         Fixture::Work,
         "",
         "usage: qvcat export ls [-o FILE] [--full-paths] [--dirs|--files] [CATALOG [FOLDER...]]\n"
         "usage: qvcat export search [-o FILE] [--full-paths] [--disk-names] [--dirs] WORD...\n",
         2},
        {"export ls without a value for -o",
         {"export", "ls", "WORK(c).qvl", "-o"},
         Fixture::Work,
         "",
         "qvcat export: option '-o' needs a value\n"
         "usage: qvcat export ls [-o FILE] [--full-paths] [--dirs|--files] [CATALOG [FOLDER...]]\n",
         2},

        // drives, scan and archive: what needs no volume of its own.
        {"drives takes no operand",
         {"drives", "c"},
         Fixture::Empty,
         "",
         "usage: qvcat drives\n",
         2},
        {"scan without a drive",
         {"scan"},
         Fixture::Empty,
         "",
         "usage: qvcat scan [--no-archives] [--deep] DRIVE   (a letter such as c, or a mount "
         "point)\n",
         2},
        {"scan of two drives",
         {"scan", "c", "d"},
         Fixture::Empty,
         "",
         "qvcat scan: one drive at a time\n"
         "usage: qvcat scan [--no-archives] [--deep] DRIVE   (a letter such as c, or a mount "
         "point)\n",
         2},
        {"scan of a drive that is not there",
         {"scan", "@DIR@/no-such-mount"},
         Fixture::Empty,
         "",
         "qvcat scan: no drive '@DIR@/no-such-mount' (see qvcat drives)\n",
         3},
        {"archive without a file",
         {"archive"},
         Fixture::Empty,
         "",
         "usage: qvcat archive [--deep] FILE...\n",
         2},
        {"archive of a compressed TAR is a plain file",
         {"archive", "photos.tgz"},
         Fixture::Tarball,
         "photos.tgz\n",
         "",
         0},
        {"archive --deep looks inside it",
         {"archive", "--deep", "photos.tgz"},
         Fixture::Tarball,
         "photos.tgz\\\nphotos.tgz\\rome-2023\\\nphotos.tgz\\rome-2023\\IMG_0001.jpg\n"
         "photos.tgz\\rome-2023\\IMG_0002.jpg\nphotos.tgz\\rome-2023\\IMG_0003.jpg\n"
         "photos.tgz\\rome-2023\\day2\\\nphotos.tgz\\rome-2023\\day2\\IMG_0004.jpg\n"
         "photos.tgz\\notes.txt\n",
         "",
         0},
        {"archive of a file that is not there",
         {"archive", "missing.zip"},
         Fixture::Empty,
         "",
         "qvcat archive: cannot read 'missing.zip'\n",
         1},
    };
    // Take the row for a missing folder deeper down: it gets a fresh Work folder, runs qvcat ls
    // WORK(c).qvl usr/share/nope, and expects no output, status 1 and a message that shows the
    // path with backslashes and a closing one. A failed row does not stop those after it, even
    // through ASSERT, which leaves check and not this loop.
    for (const Invocation& row : rows)
        check(row);
}

// Scans need a volume of their own: an ext4 image with a known label and UUID, loop-mounted in
// a mount namespace of the invocation's own (as root only), its drive letter fixed by the
// letter store.
TEST(Qvcat, ScanGivesTheCatalogOrTheExitStatusOfWhatWentWrong) {
    // Loop mounts need root, and without the tools the setup could not run; the test is then
    // skipped, not failed.
    if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0 ||
        std::system("command -v mkfs.ext4 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root, unshare and mkfs.ext4";
    {
        // Loop devices may be missing where the tests run as root (some containers).
        TempDir probe("qvcli");
        // The probe runs the same setup as the first scan, so it fails for the same reasons that
        // scan would.
        qv::test::write_file(probe / "probe.sh", replaced(disk_setup("@DIR@/disk"), probe.path()));
        // The cd comes first because the setup writes img and config as relative paths. The mounts
        // are made in a namespace of their own, which ends with the shell, so the probe leaves no
        // mount behind in the test runner's view of the file system.
        const std::string command = "cd '" + probe.path() +
                                    "' && /usr/bin/unshare --mount --propagation private "
                                    "/bin/sh probe.sh >/dev/null 2>&1";
        // A setup that cannot work on this machine skips the test here; in the scans below it
        // would fail as status 99.
        if (std::system(command.c_str()) != 0) GTEST_SKIP() << "cannot loop-mount an ext4 image";
    }
    // Points qvcat at the drives.conf written by the setup, which gives the mount the letter q.
    // The expected name QVCLI(q).qvl and the Q: lines depend on it.
    const std::vector<std::string> env = {"XDG_CONFIG_HOME=@DIR@/config"};
    struct Scan {
        Invocation row;
        std::string setup;
    };
    // The disk holds docs and docs\a.txt, hence 2 lines; the setup removes lost+found, which
    // mkfs.ext4 makes and which is not in the expected catalog. In the second scan tmpfs covers
    // the parent of the mount point, so the path can no longer be reached although the disk is
    // still mounted, and the status is 4. In the third the current directory has been deleted, no
    // file can be created in it, and the status is 5.
    const std::vector<Scan> scans = {
        {{"scan writes the catalog",
          {"scan", "@DIR@/disk"},
          Fixture::Empty,
          "QVCLI(q).qvl\t2 lines\n",
          "",
          0,
          env,
          Terminal::None,
          {},
          "QVCLI(q).qvl",
          "Q:\\docs\\\r\nQ:\\docs\\a.txt\r\n"},
         disk_setup("@DIR@/disk")},
        {{"scan of a volume that cannot be read",
          {"scan", "@DIR@/hidden/disk"},
          Fixture::Empty,
          "",
          "qvcat scan: Unable to read disk q: (@DIR@/hidden/disk)\n",
          4,
          env},
         // A file system mounted over the folder above hides the mount point from everyone.
         disk_setup("@DIR@/hidden/disk", "mount -t tmpfs none @DIR@/hidden")},
        {{"scan into a catalog folder that is gone",
          {"scan", "@DIR@/disk"},
          Fixture::Empty,
          "",
          "qvcat scan: cannot create the catalog 'QVCLI(q).qvl' in the current directory\n",
          5,
          env},
         disk_setup("@DIR@/disk", "mkdir gone && cd gone && rmdir ../gone")},
    };
    for (const Scan& scan : scans)
        check(scan.row, scan.setup);
}

// Tens of thousands of hits are laid out on several threads, batch by batch: the output, to a
// pipe and to a file, is byte for byte the one thread's, in the results window's order.
TEST(Qvcat, ManyRowsLaidOutOnThreadsAreTheRowsOfOneThread) {
    TempDir dir("qvcli");
    for (const char* disk : {"MANY(c).qvl", "MORE(d).qvl"}) {
        std::string catalog;
        // Character 5 of the file name is the drive letter between the brackets, so MANY(c).qvl
        // gives C and MORE(d).qvl gives D.
        const char letter = disk[5] == 'c' ? 'C' : 'D';
        // Both catalogs get the same 21000 paths apart from the drive letter, so each name is
        // found on two disks and the order of equal names is tested too.
        for (int i = 0; i < 21000; ++i) {
            catalog += letter;
            catalog += ":\\folder " + std::to_string(i % 97) + "\\";
            if (i % 5 == 0) catalog += "sub\\";
            // 7919 shares no factor with 21000, so the numbers 0 to 20999 turn up once each but
            // out of order: i = 1 gives 7919, i = 2 gives 15838 and i = 3 gives 23757 - 21000 =
            // 2757. The hits therefore need real sorting. The largest product, about 166 million,
            // fits an int.
            catalog += "hit " + std::to_string((i * 7919) % 21000) + (i % 3 ? ".txt" : ".dat");
            catalog += "\r\n";
        }
        qv::test::write_file(dir / disk, catalog);
    }
    for (Terminal terminal : {Terminal::None, Terminal::File}) {
        // The run on one thread is the reference, made anew for a pipe and for a file.
        const Outcome one =
            run({QVCAT_PATH, "search", "hit"}, dir.path(), {"QV_THREADS=1"}, terminal);
        ASSERT_EQ(one.exit_code, 0);
        // Two catalogs of 21000 hits give 42000 rows; without this check two equally short outputs
        // would count as a match.
        ASSERT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 42000);
        for (const char* threads : {"QV_THREADS=2", "QV_THREADS=5", "QV_THREADS=16"}) {
            const Outcome many =
                run({QVCAT_PATH, "search", "hit"}, dir.path(), {threads}, terminal);
            EXPECT_EQ(many.exit_code, 0) << threads;
            // EXPECT_TRUE reports just the thread setting; EXPECT_EQ would try to print two
            // outputs of 42000 lines on a mismatch.
            EXPECT_TRUE(many.out == one.out) << threads;
        }
    }
}
