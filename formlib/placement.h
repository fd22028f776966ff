// Quillvane: the main window's placement record (size, position and show state across runs).
#pragma once

#include <QSettings>
#include <QString>
#include <array>
#include <optional>

namespace qv {

// The smallest outer size the main window may be given: its design size.
inline constexpr int kMinOuterWidth = 514;
inline constexpr int kMinOuterHeight = 300;
// The frame the windows were designed in: outer size minus client size.
inline constexpr int kDesignFrameWidth = 8;
inline constexpr int kDesignFrameHeight = 27;

// Show states as the record stores them.
enum class ShowState { Normal = 1, Minimized = 2, Maximized = 3 };

// The record's five string values, parsed: what a restore applies.
struct PlacementRestore {
    int flags = 0;
    std::array<int, 4> min_max_pos{};         // x, y minimized; x, y maximized
    std::optional<std::array<int, 4>> normal; // left, top, right, bottom; set when it applies
    ShowState show = ShowState::Normal;
};

// Parses "%d,%d,%d,%d": each number that is missing or not numeric takes its default.
// Returns whether the text was present at all (a null QVariant counts as absent).
bool parse_four_numbers(const QVariant& value, const std::array<int, 4>& defaults,
                        std::array<int, 4>& out);

// Reads the record from group "TForm1" of settings. current_flags and current_rect (left, top,
// right, bottom of the window now) give the defaults. The rectangle is applied only when
// "MinMaxPos" or "NormPos" was present and its left is less than its right. "ShowCmd": 1, 5, 9
// normal; 2, 6 minimized; 3 maximized; anything else normal.
PlacementRestore read_placement(QSettings& settings, int current_flags,
                                const std::array<int, 4>& current_rect);

// What a save writes.
struct PlacementSave {
    int flags = 0;
    ShowState show = ShowState::Normal;
    std::array<int, 4> min_max_pos{-1, -1, -1, -1};
    std::array<int, 4> normal{};   // left, top, right, bottom of the restored window
    bool while_destroying = false; // "Visible": "1" when written as the window is destroyed
};

// Writes the five values to group "TForm1" of settings; false when the store failed.
bool write_placement(QSettings& settings, const PlacementSave& save);

// The main window's settings store: organisation = the program file's name.
QSettings* open_placement_store(const QString& program_name);

} // namespace qv
