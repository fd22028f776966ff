// Quillvane: the uninstall procedure: the installation's settings key, the removal chain and the
// outcome.
#pragma once

#include <QString>
#include <stdexcept>

class QSettings;

namespace qv {

// Where an installation records its two folders: the settings of organisation "Morvath",
// application "Quillvane", group "V3.0".
inline constexpr char kInstallOrganization[] = "Morvath";
inline constexpr char kInstallApplication[] = "Quillvane";
inline constexpr char kInstallGroup[] = "V3.0";

// The one message box that reports the outcome: OK button only, no icon. show() returns when
// the user has dismissed it.
class OutcomeBox {
  public:
    virtual ~OutcomeBox() = default;
    virtual void show(const QString& text, const QString& title) = 0;
};

// A settings value that exists but is not text. what() is "Invalid data type for '<name>'".
class InvalidDataType : public std::runtime_error {
  public:
    explicit InvalidDataType(const QString& value_name);
};

enum class UninstallOutcome {
    KeyMissing, // "Uninstall Failed": the group is absent or the store cannot be read and written
    Removed,    // "Successfully uninstalled Quillvane"
    Incomplete, // "Some files could not be uninstalled"
};

// The whole uninstall. Opens the group kInstallGroup of settings without creating it (the store
// must be readable, writable and hold the group), reads "programdir" and "startmenudir" (an
// absent value is empty text), runs the removal chain, shows the outcome in box and then removes
// every value of settings together with its file, whatever the outcome.
//
// A value that exists but is not text (a list, a byte array or any other typed value) throws
// InvalidDataType before anything is deleted; settings are then left exactly as they were.
UninstallOutcome run_uninstall(QSettings& settings, OutcomeBox& box);

} // namespace qv
