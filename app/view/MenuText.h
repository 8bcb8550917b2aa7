#pragma once

#include <QString>

// Menu item titles as Qt menus show them: "&" marks a keyboard shortcut there, so a title
// that holds one ("Stop watching AT&T…") has it doubled to show as written, with no
// shortcut. Pure; any thread.
namespace MenuText {

[[nodiscard]] QString escaped(const QString& title);

} // namespace MenuText
