// Quillvane: the main window's placement record (size, position and show state across runs).
#include "formlib/placement.h"

#include <QStringList>

namespace qv {

namespace {
// Converts the window's placement between plain structs and five text values in one settings
// group. The caller opens a store, then passes it to read_placement() or write_placement(), which
// enter the group and leave it again, so the store comes back at the level it had. Reading is
// tolerant: a value that is missing or not numeric falls back to a default instead of failing,
// whereas writing reports the state of the store.
const QString kGroup = QStringLiteral("TForm1");

QString four(const std::array<int, 4>& v) {
    return QStringLiteral("%1,%2,%3,%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
}

// A decimal number as the record stores it; empty when the text is not one.
std::optional<int> number(const QString& text) {
    bool ok = false;
    int n = text.trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return n;
}

QString as_text(const QVariant& value) {
    // QSettings hands back a comma-separated value as a list of strings.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}
} // namespace

bool parse_four_numbers(const QVariant& value, const std::array<int, 4>& defaults,
                        std::array<int, 4>& out) {
    out = defaults;
    if (!value.isValid() || value.isNull()) return false;
    QStringList parts = as_text(value).split(QLatin1Char(','));
    // Parts beyond the fourth are ignored. With defaults 1,2,3,4 the text "10,x,30" gives
    // 10,2,30,4: the bad second part and the absent fourth keep their defaults.
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        if (auto n = number(parts[i])) out[i] = *n;
    return true;
}

PlacementRestore read_placement(QSettings& settings, int current_flags,
                                const std::array<int, 4>& current_rect) {
    PlacementRestore r;
    settings.beginGroup(kGroup);
    r.flags = current_flags;
    if (auto n = number(as_text(settings.value(QStringLiteral("Flags"))))) r.flags = *n;
    bool have_min_max = parse_four_numbers(settings.value(QStringLiteral("MinMaxPos")),
                                           {0, 0, 0, 0}, r.min_max_pos);
    std::array<int, 4> rect;
    bool have_norm =
        parse_four_numbers(settings.value(QStringLiteral("NormPos")), current_rect, rect);
    // MinMaxPos alone is enough: rect then holds current_rect, so the window is given the place it
    // already has. A stored "50,20,50,300" has no width and leaves normal unset.
    if ((have_min_max || have_norm) && rect[0] < rect[2]) r.normal = rect;
    // A missing or non-numeric ShowCmd becomes 0, which falls to the default branch.
    switch (number(as_text(settings.value(QStringLiteral("ShowCmd")))).value_or(0)) {
    case 2:
    case 6:
        r.show = ShowState::Minimized;
        break;
    case 3:
        r.show = ShowState::Maximized;
        break;
    default:
        r.show = ShowState::Normal;
        break;
    }
    settings.endGroup();
    return r;
}

bool write_placement(QSettings& settings, const PlacementSave& save) {
    settings.beginGroup(kGroup);
    settings.setValue(QStringLiteral("Flags"), QString::number(save.flags));
    settings.setValue(QStringLiteral("ShowCmd"), QString::number(int(save.show)));
    settings.setValue(QStringLiteral("MinMaxPos"), four(save.min_max_pos));
    settings.setValue(QStringLiteral("NormPos"), four(save.normal));
    settings.setValue(QStringLiteral("Visible"),
                      QString::fromLatin1(save.while_destroying ? "1" : "0"));
    settings.endGroup();
    // QSettings may hold values in memory, so a failed write shows in status() only after sync().
    settings.sync();
    return settings.status() == QSettings::NoError;
}

// The caller owns the returned store and must delete it.
QSettings* open_placement_store(const QString& program_name) {
    return new QSettings(QSettings::NativeFormat, QSettings::UserScope, program_name);
}

} // namespace qv
