// Quillvane fuzz target: the main window's placement record as a settings file holds it.
//
// The input is the whole settings file. Reading it must give a restore within the record's
// rules (a show state of the three, a rectangle only when its left is less than its right);
// saving that restore and reading it back must give the same restore. The four-number parser
// also gets the raw input as one value and as a list of values.
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "formlib/placement.h"

namespace {

// A folder for the two settings files, made once.
const std::string& settings_dir() {
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-fuzz-placement-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return dir;
}

// The settings class keeps what it parsed of a file and parses it again only when the file's
// size or time has changed: every file written here gets a time of its own.
void give_new_time(const std::string& path) {
    static long long tick = 0;
    ++tick;
    const timespec times[2] = {{tick, 0}, {tick, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) std::abort();
}

bool same(const qv::PlacementRestore& a, const qv::PlacementRestore& b) {
    return a.flags == b.flags && a.min_max_pos == b.min_max_pos && a.normal == b.normal &&
           a.show == b.show;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::array<int, 4> current = {10, 20, 530, 330};
    const std::string in_name = settings_dir() + "/in.conf";
    {
        FILE* f = std::fopen(in_name.c_str(), "wb");
        if (!f || std::fwrite(data, 1, size, f) != size) std::abort();
        std::fclose(f);
        give_new_time(in_name);
    }
    qv::PlacementRestore first;
    {
        QSettings settings(QString::fromStdString(in_name), QSettings::IniFormat);
        first = qv::read_placement(settings, 7, current);
    }
    if (first.show != qv::ShowState::Normal && first.show != qv::ShowState::Minimized &&
        first.show != qv::ShowState::Maximized)
        std::abort();
    if (first.normal && (*first.normal)[0] >= (*first.normal)[2]) std::abort();

    // What a save writes of it reads back as the same restore.
    const std::string out_name = settings_dir() + "/out.conf";
    ::unlink(out_name.c_str());
    {
        QSettings settings(QString::fromStdString(out_name), QSettings::IniFormat);
        qv::PlacementSave save;
        save.flags = first.flags;
        save.show = first.show;
        save.min_max_pos = first.min_max_pos;
        save.normal = first.normal.value_or(std::array<int, 4>{5, 5, 5, 5});
        if (!qv::write_placement(settings, save)) std::abort();
    }
    give_new_time(out_name);
    qv::PlacementRestore second;
    {
        QSettings settings(QString::fromStdString(out_name), QSettings::IniFormat);
        second = qv::read_placement(settings, 7, current);
    }
    if (!same(first, second)) std::abort();

    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    std::array<int, 4> out{};
    if (!qv::parse_four_numbers(QVariant(text), current, out)) std::abort();
    if (!qv::parse_four_numbers(QVariant(text.split(QLatin1Char('\n'))), current, out))
        std::abort();
    return 0;
}
