// Quillvane: the stores that remember which letter each drive got.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/drives.h"

namespace qv {

// A store in memory, for tests and for callers that must not touch the settings file. Each
// remember() is one tick of its clock, so the order of the calls decides which drive is oldest.
class MemoryDriveLetterStore : public DriveLetterStore {
  public:
    char letter_for(const std::string& key) override;
    void remember(const std::string& key, char letter) override;
    std::vector<char> taken_letters() override;
    std::vector<std::string> keys_oldest_first() override;
    void forget(const std::string& key) override;

  protected:
    struct Entry {
        char letter = 0;
        std::int64_t seen = 0;
    };
    // The time remember() stamps on a key.
    virtual std::int64_t now() { return ++clock_; }

    std::map<std::string, Entry> entries_;
    bool changed_ = false;

  private:
    std::int64_t clock_ = 0;
};

// The default store: a settings file of the platform layer's own, organisation "qvane",
// application "drives" (~/.config/qvane/drives.conf), apart from the main window's placement
// record. It holds each key with its letter and the time (seconds since 1970) its drive was
// last seen. The file is read when the object is made and written when it goes.
class SettingsDriveLetterStore : public MemoryDriveLetterStore {
  public:
    SettingsDriveLetterStore();
    ~SettingsDriveLetterStore() override;
    SettingsDriveLetterStore(const SettingsDriveLetterStore&) = delete;
    SettingsDriveLetterStore& operator=(const SettingsDriveLetterStore&) = delete;

  protected:
    std::int64_t now() override;
};

} // namespace qv
