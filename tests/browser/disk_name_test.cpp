// Quillvane tests: catalog file names in the New Disk Name dialog: shown readably, and an edit
// keeps the bytes of what it left untouched.
#include <gtest/gtest.h>

#include "browser/disk_name.h"

using namespace qv;

TEST(DiskName, AnEditKeepsTheUntouchedBytesAndWritesWhatWasTypedInUtf8) {
    struct Row {
        const char* original;
        const char* edited; // UTF-8 of the text in the box after the edit
        const char* name;   // the bytes the rename goes to
    };
    const Row rows[] = {
        {"caf\xe9(c).qvl", "caf\xc3\xa9(c).qvl", "caf\xe9(c).qvl"}, // left as shown
        {"caf\xe9(c).qvl", "caf\xc3\xa9 au lait(c).qvl", "caf\xe9 au lait(c).qvl"},
        {"a\xff\xfe"
         "b(c).qvl",
         "a\xc3\xbe"
         "b(c).qvl",
         "a\xfe"
         "b(c).qvl"}, // one byte deleted
        {"caf\xe9(c).qvl", "Holiday(c).qvl", "Holiday(c).qvl"},
        {"caf\xc3\xa9(c).qvl", "caf\xc3\xa9!(c).qvl", "caf\xc3\xa9!(c).qvl"}, // UTF-8 stays UTF-8
        // A character outside the first plane is two UTF-16 units: never split. The edit
        // turns one such character into another that shares its first unit.
        {"x\xf0\x9f\x98\x80y", "x\xf0\x9f\x98\x81y", "x\xf0\x9f\x98\x81y"},
        {"\xc0\xaf", "\xc3\x80\xc2\xaf", "\xc0\xaf"}, // an overlong form is two bytes shown alone
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.edited);
        EXPECT_EQ(edited_file_name(r.original, QString::fromUtf8(r.edited)), r.name);
    }
    EXPECT_EQ(readable_file_name("caf\xe9(c).qvl"), QString::fromUtf8("caf\xc3\xa9(c).qvl"));
    EXPECT_EQ(readable_file_name("x\xf0\x9f\x98\x80y"), QString::fromUtf8("x\xf0\x9f\x98\x80y"));
}
