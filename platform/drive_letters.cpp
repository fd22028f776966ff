// Quillvane: the stores that remember which letter each drive got.
#include "platform/drive_letters.h"

#include <QByteArray>
#include <QDateTime>
#include <QSettings>
#include <QString>
#include <algorithm>
#include <tuple>

namespace qv {

namespace {

// Letters outside d to z never enter the table: remember() and the loading constructor both filter
// through this test, so letter_for() gives 0 or a letter in that range.
bool is_assignable(char letter) {
    return letter >= 'd' && letter <= 'z';
}

// Keys are mount points or device paths: bytes, not always UTF-8. Valid UTF-8 is stored as
// text so that the file stays readable; anything else as a byte array.
QVariant key_value(const std::string& key) {
    QByteArray bytes(key.data(), qsizetype(key.size()));
    QString text = QString::fromUtf8(bytes);
    // Decoding replaces invalid bytes with U+FFFD, so encoding back gives different bytes: a lone
    // 0xFF returns as EF BF BD, fails the comparison and is stored raw.
    if (text.toUtf8() == bytes) return text;
    return bytes;
}

std::string key_from_value(const QVariant& value) {
    QByteArray bytes =
        value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

QSettings drive_settings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("qvane"),
                     QStringLiteral("drives"));
}

} // namespace

char MemoryDriveLetterStore::letter_for(const std::string& key) {
    // A lookup with find() adds no entry, where operator[] would leave one with letter 0.
    auto it = entries_.find(key);
    return it == entries_.end() ? 0 : it->second.letter;
}

void MemoryDriveLetterStore::remember(const std::string& key, char letter) {
    if (!is_assignable(letter)) return;
    entries_[key] = Entry{letter, now()};
    // Set even when the letter is the same, because the time stamp is new and has to reach the
    // file.
    changed_ = true;
}

std::vector<char> MemoryDriveLetterStore::taken_letters() {
    std::vector<char> letters;
    for (const auto& [key, entry] : entries_)
        letters.push_back(entry.letter);
    std::sort(letters.begin(), letters.end());
    // unique() drops only neighbouring duplicates, hence the sort first: f, d, f becomes d, f, f
    // and then d, f.
    letters.erase(std::unique(letters.begin(), letters.end()), letters.end());
    return letters;
}

std::vector<std::string> MemoryDriveLetterStore::keys_oldest_first() {
    std::vector<const std::pair<const std::string, Entry>*> order;
    for (const auto& item : entries_)
        order.push_back(&item);
    // Drives remembered within the same second have equal times in the settings store; letter and
    // then key break the tie, so the order is repeatable.
    std::sort(order.begin(), order.end(), [](auto* a, auto* b) {
        return std::tie(a->second.seen, a->second.letter, a->first) <
               std::tie(b->second.seen, b->second.letter, b->first);
    });
    std::vector<std::string> keys;
    for (auto* item : order)
        keys.push_back(item->first);
    return keys;
}

void MemoryDriveLetterStore::forget(const std::string& key) {
    if (entries_.erase(key)) changed_ = true;
}

SettingsDriveLetterStore::SettingsDriveLetterStore() {
    QSettings settings = drive_settings();
    int count = settings.beginReadArray(QStringLiteral("drives"));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        std::string key = key_from_value(settings.value(QStringLiteral("key")));
        QString letter = settings.value(QStringLiteral("letter")).toString();
        if (key.empty() || letter.size() != 1 || !is_assignable(char(letter[0].unicode())))
            continue;
        // A missing or unreadable time becomes 0, which makes that drive the oldest and its letter
        // the first to be reused. Of two records with one key, the later wins.
        entries_[key] =
            Entry{char(letter[0].unicode()), settings.value(QStringLiteral("seen")).toLongLong()};
    }
    settings.endArray();
}

SettingsDriveLetterStore::~SettingsDriveLetterStore() {
    if (!changed_) return;
    QSettings settings = drive_settings();
    // Clears the old array first; otherwise going from five drives to three would leave the
    // records of the fourth and fifth in the file.
    settings.remove(QStringLiteral("drives"));
    settings.beginWriteArray(QStringLiteral("drives"), int(entries_.size()));
    int i = 0;
    for (const auto& [key, entry] : entries_) {
        settings.setArrayIndex(i++);
        settings.setValue(QStringLiteral("key"), key_value(key));
        settings.setValue(QStringLiteral("letter"), QString(QChar(entry.letter)));
        settings.setValue(QStringLiteral("seen"), qint64(entry.seen));
    }
    settings.endArray();
}

// Wall-clock time replaces the base class's counter, which restarts with each object, so that ages
// compare across runs.
std::int64_t SettingsDriveLetterStore::now() {
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace qv
