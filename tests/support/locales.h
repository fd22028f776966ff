// Quillvane tests: the locale set as a user sets it, and the orders each locale must give.
#pragma once

#include <QProcessEnvironment>
#include <string>
#include <vector>

namespace qv::test {

// Makes sure the C library can load the locales these tests set (sv_SE.UTF-8, en_US.UTF-8,
// de_DE.UTF-8): when the system lacks one, LOCPATH is pointed at the folder the build compiled
// them into with localedef, for this process and the programs it starts. Returns the names
// that are still missing (empty when all can be loaded). Looks only once per process.
std::vector<std::string> provide_test_locales();

// Sets the locale variables as a user would, for the lifetime of the object: LANG, LC_MESSAGES,
// LC_COLLATE and LC_ALL, each unset when nullptr; restores them afterwards.
class UserLocale {
  public:
    UserLocale(const char* lang, const char* lc_collate, const char* lc_all = nullptr,
               const char* lc_messages = nullptr);
    ~UserLocale();
    UserLocale(const UserLocale&) = delete;
    UserLocale& operator=(const UserLocale&) = delete;

  private:
    struct Saved {
        const char* name;
        bool set;
        std::string value;
    };
    std::vector<Saved> saved_;
};

// One way of setting the locale and the order it must give the table's captions.
struct LocaleOrder {
    const char* lang;
    const char* lc_collate;
    const char* lc_all;
    const char* lc_messages;
    const char* collation; // the collation that must result: "sv", "en", "de" or "C"
    std::vector<std::string> order;
};

// Result captions in no particular order, and their case-sensitive order (the results list,
// locale_compare) under each setting.
extern const std::vector<std::string> kOrderCaptions;
extern const std::vector<LocaleOrder> kCaptionOrders;

// List items in no particular order, and their order with letter case ignored (the disk list
// and the folder levels) under each setting.
extern const std::vector<std::string> kListItems;
extern const std::vector<LocaleOrder> kListOrders;

// The environment of this process with the locale variables set as given (nullptr: unset),
// for a program a test starts.
QProcessEnvironment environment_with_locale(const char* lang, const char* lc_collate,
                                            const char* lc_all = nullptr,
                                            const char* lc_messages = nullptr);
inline QProcessEnvironment environment_with_locale(const LocaleOrder& row) {
    return environment_with_locale(row.lang, row.lc_collate, row.lc_all, row.lc_messages);
}

// "LANG=... LC_COLLATE=..." for messages.
std::string describe(const LocaleOrder& row);

} // namespace qv::test
