// Quillvane: the application's standard error box.
#pragma once

#include <QString>

namespace qv {

// The application title: the task-bar caption and the caption of the standard error box.
inline constexpr const char* kApplicationTitle = "Quillvane V3.0";

// The standard error box: caption = the application title, text = message + ".", error icon.
// Modal; returns when it is dismissed.
void ShowStandardErrorBox(const QString& message);

} // namespace qv
