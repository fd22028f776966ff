// Quillvane: the uninstall procedure: the installation's settings key, the removal chain and the
// outcome.
#include "uninstall/uninstall_procedure.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include "uninstall/removal_chain.h"

namespace qv {
namespace {

// Whether the settings file exists at all. Asking an absent store whether it is writable
// would create its folder, and removing its values would write it: a key that is not there is
// opened and deleted without creating anything.
bool store_exists(const QSettings& settings) {
    return QFile::exists(settings.fileName());
}

// The key "opens" when its store exists, can be read and written (the registry's full access)
// and holds the group.
bool open_install_group(QSettings& settings) {
    if (!store_exists(settings)) return false;
    if (settings.status() != QSettings::NoError || !settings.isWritable()) return false;
    if (!settings.childGroups().contains(QLatin1String(kInstallGroup))) return false;
    settings.beginGroup(QLatin1String(kInstallGroup));
    return true;
}

// Only a value stored as plain text is text. In the settings file a comma-separated value reads
// as a list and "@ByteArray(...)" / "@Variant(...)" / "@Invalid()" as typed values: those are
// the store's multi-string, binary and numeric kinds.
QString read_text(QSettings& settings, const QString& name) {
    if (!settings.contains(name)) return {};
    QVariant value = settings.value(name);
    if (value.typeId() != QMetaType::QString) throw InvalidDataType(name);
    return value.toString();
}

std::string local_path(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Removes all of the application's settings: every value and the file that held them.
void delete_install_key(QSettings& settings) {
    if (!store_exists(settings)) return;
    while (!settings.group().isEmpty())
        settings.endGroup();
    settings.clear();
    settings.sync();
    QFile::remove(settings.fileName());
}

} // namespace

InvalidDataType::InvalidDataType(const QString& value_name)
    : std::runtime_error(("Invalid data type for '" + value_name + "'").toStdString()) {}

UninstallOutcome run_uninstall(QSettings& settings, OutcomeBox& box) {
    UninstallOutcome outcome;
    if (!open_install_group(settings)) {
        box.show(QStringLiteral("Uninstall Failed"), QStringLiteral("Error"));
        outcome = UninstallOutcome::KeyMissing;
    } else {
        QString programdir = read_text(settings, QStringLiteral("programdir"));
        QString startmenudir = read_text(settings, QStringLiteral("startmenudir"));
        RemovalResult removal = run_removal_chain(local_path(programdir), local_path(startmenudir));
        settings.endGroup();
        if (removal.succeeded()) {
            box.show(QStringLiteral("Successfully uninstalled Quillvane"),
                     QStringLiteral("Success"));
            outcome = UninstallOutcome::Removed;
        } else {
            box.show(QStringLiteral("Some files could not be uninstalled"),
                     QStringLiteral("Warning"));
            outcome = UninstallOutcome::Incomplete;
        }
    }
    delete_install_key(settings);
    return outcome;
}

} // namespace qv
