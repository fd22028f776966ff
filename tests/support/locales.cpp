// Quillvane tests: the locale set as a user sets it, and the orders each locale must give.
#include "support/locales.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <unistd.h>

namespace qv::test {

namespace {

const char* const kTestLocales[] = {"sv_SE.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"};

bool loadable(const char* name) {
    locale_t l = ::newlocale(LC_ALL_MASK, name, locale_t(0));
    if (!l) return false;
    ::freelocale(l);
    return true;
}

// The ways a user sets the locale, and the collation each must give. An empty LC_ALL counts as
// unset, as the C library takes it; LC_ALL wins over LC_COLLATE, LC_COLLATE over LANG, and the
// language of messages plays no part.
struct Setting {
    const char* lang;
    const char* lc_collate;
    const char* lc_all;
    const char* lc_messages;
    const char* collation;
};
const Setting kSettings[] = {
    {"en_US.UTF-8", "sv_SE.UTF-8", "", nullptr, "sv"},
    {"sv_SE.UTF-8", "en_US.UTF-8", nullptr, "sv_SE.UTF-8", "en"},
    {"sv_SE.UTF-8", nullptr, nullptr, nullptr, "sv"},
    {"en_US.UTF-8", nullptr, nullptr, "sv_SE.UTF-8", "en"},
    {"en_US.UTF-8", "de_DE.UTF-8", nullptr, nullptr, "de"},
    {"sv_SE.UTF-8", "C.UTF-8", nullptr, nullptr, "C"},
    {"C", "sv_SE.UTF-8", "en_US.UTF-8", nullptr, "en"},
    {"sv_SE.UTF-8", "sv_SE.UTF-8", "C", nullptr, "C"},
    {nullptr, nullptr, nullptr, nullptr, "C"},
};

std::vector<LocaleOrder> orders_for(const std::vector<std::string>& sv,
                                    const std::vector<std::string>& en,
                                    const std::vector<std::string>& de,
                                    const std::vector<std::string>& c) {
    std::vector<LocaleOrder> rows;
    for (const Setting& s : kSettings) {
        const std::string collation = s.collation;
        rows.push_back({s.lang, s.lc_collate, s.lc_all, s.lc_messages, s.collation,
                        collation == "sv"   ? sv
                        : collation == "en" ? en
                        : collation == "de" ? de
                                            : c});
    }
    return rows;
}

// The captions, spelled out once.
const std::string kSmile = "\xf0\x9f\x98\x80"; // U+1F600, beyond the 16-bit range
const std::string kHan = "\xe4\xb8\xad";       // U+4E2D
const std::string kWideX = "\xef\xbd\x98";     // U+FF58 FULLWIDTH LATIN SMALL LETTER X
const std::string kBadByte = "\x80x";          // 0x80 begins no UTF-8 sequence
const std::string kAUml = "\xc3\xa4";          // ä
const std::string kOl = "\xc3\x96l";           // Öl
const std::string kSharpS = "\xc3\x9f";        // ß
const std::string kDraft = "Quarterly report draft.txt";
const std::string kDraftCap = "Quarterly report Draft.txt";

const std::string kEAcute = "\xc3\xa9";    // é
const std::string kECapAcute = "\xc3\x89"; // É

} // namespace

std::vector<std::string> provide_test_locales() {
    static const std::vector<std::string> missing = [] {
        std::vector<std::string> out;
        bool all = true;
        for (const char* name : kTestLocales)
            all = all && loadable(name);
        if (all) return out;
        // Checked by their files, not loaded: the C library's newlocale leaks its copy of
        // LOCPATH on every call, which the sanitizer build reports.
        ::setenv("LOCPATH", QV_TEST_LOCALES, 1);
        for (const char* name : kTestLocales) {
            const std::string folder = std::string(QV_TEST_LOCALES) + "/" + name;
            if (::access((folder + "/LC_COLLATE").c_str(), R_OK) != 0 ||
                ::access((folder + "/LC_CTYPE").c_str(), R_OK) != 0)
                out.emplace_back(name);
        }
        return out;
    }();
    return missing;
}

UserLocale::UserLocale(const char* lang, const char* lc_collate, const char* lc_all,
                       const char* lc_messages) {
    const std::pair<const char*, const char*> wanted[] = {{"LANG", lang},
                                                          {"LC_MESSAGES", lc_messages},
                                                          {"LC_COLLATE", lc_collate},
                                                          {"LC_ALL", lc_all}};
    for (const auto& [name, value] : wanted) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old != nullptr, old ? old : ""});
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
}

UserLocale::~UserLocale() {
    for (const Saved& s : saved_) {
        if (s.set)
            ::setenv(s.name, s.value.c_str(), 1);
        else
            ::unsetenv(s.name);
    }
}

// Swedish puts ä and ö after z as letters of their own; English and German sort them with a
// and o, an accent counting only after the letters, lower case before upper case. Symbols come
// before letters, Han after Latin, and an invalid byte (read as U+FFFD) last. The C locale
// compares bytes: code-point order for UTF-8, an invalid byte as its own value.
const std::vector<std::string> kOrderCaptions = {
    "z", kSharpS, kBadByte, "A",    kDraftCap, kWideX, "st", kAUml,
    "B", kHan,    "Z",      kSmile, "ss",      kOl,    "a",  kDraft,
};

const std::vector<LocaleOrder> kCaptionOrders = orders_for(
    /*sv*/ {kSmile, "a", "A", "B", kDraft, kDraftCap, "ss", kSharpS, "st", kWideX, "z", "Z", kAUml,
            kOl, kHan, kBadByte},
    /*en*/
    {kSmile, "a", "A", kAUml, "B", kOl, kDraft, kDraftCap, "ss", kSharpS, "st", kWideX, "z", "Z",
     kHan, kBadByte},
    /*de*/
    {kSmile, "a", "A", kAUml, "B", kOl, kDraft, kDraftCap, "ss", kSharpS, "st", kWideX, "z", "Z",
     kHan, kBadByte},
    /*C*/
    {"A", "B", kDraftCap, kDraft, "Z", "a", "ss", "st", "z", kBadByte, kOl, kSharpS, kAUml, kHan,
     kWideX, kSmile});

// Letter case ignored: É and é, a and A collate alike and stand in byte order; accents still
// count. In the C locale only A to Z are folded, every other byte compared as it is.
const std::vector<std::string> kListItems = {
    "zebra",
    kECapAcute + "clair",
    kECapAcute + "cole",
    kOl,
    kEAcute + "clat",
    kECapAcute,
    kEAcute,
    "e",
    "E",
    "B",
    "a",
    "A",
    kAUml,
};

const std::vector<LocaleOrder> kListOrders = orders_for(
    /*sv*/ {"A", "a", "B", "E", "e", kECapAcute, kEAcute, kECapAcute + "clair", kEAcute + "clat",
            kECapAcute + "cole", "zebra", kAUml, kOl},
    /*en*/
    {"A", "a", kAUml, "B", "E", "e", kECapAcute, kEAcute, kECapAcute + "clair", kEAcute + "clat",
     kECapAcute + "cole", kOl, "zebra"},
    /*de*/
    {"A", "a", kAUml, "B", "E", "e", kECapAcute, kEAcute, kECapAcute + "clair", kEAcute + "clat",
     kECapAcute + "cole", kOl, "zebra"},
    /*C*/
    {"A", "a", "B", "E", "e", "zebra", kECapAcute, kECapAcute + "clair", kECapAcute + "cole", kOl,
     kAUml, kEAcute, kEAcute + "clat"});

QProcessEnvironment environment_with_locale(const char* lang, const char* lc_collate,
                                            const char* lc_all, const char* lc_messages) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const std::pair<const char*, const char*> vars[] = {{"LANG", lang},
                                                        {"LC_MESSAGES", lc_messages},
                                                        {"LC_COLLATE", lc_collate},
                                                        {"LC_ALL", lc_all}};
    for (const auto& [name, value] : vars) {
        if (value)
            env.insert(QString::fromLatin1(name), QString::fromUtf8(value));
        else
            env.remove(QString::fromLatin1(name));
    }
    return env;
}

std::string describe(const LocaleOrder& row) {
    std::string out;
    const std::pair<const char*, const char*> vars[] = {{"LANG", row.lang},
                                                        {"LC_MESSAGES", row.lc_messages},
                                                        {"LC_COLLATE", row.lc_collate},
                                                        {"LC_ALL", row.lc_all}};
    for (const auto& [name, value] : vars) {
        if (!value) continue;
        if (!out.empty()) out += ' ';
        out += std::string(name) + "=" + value;
    }
    return (out.empty() ? std::string("(no locale set)") : out) + " -> " + row.collation;
}

} // namespace qv::test
