#pragma once

// The program's resources as data: its dialog templates and its icon. Start-up hands the
// templates to the window system (win::InstallTemplates), which creates every dialog from
// them.

#include <span>
#include <string_view>

#include "platform/win/dialog_template.h"

// THISZENTO, SELECTOR_BOOT, SELECTOR_INPROG, NEWSET, RENAME, WAIT, ABOUT and ABOUTME.
std::span<const win::DialogTemplate> ProgramTemplates();

// An icon drawn as text: `rows` of equal width, one string a terminal row, to be drawn in the
// cells of an 18 x 20 unit icon (5 x 3 cells).
struct ProgramIcon {
  std::string_view name;
  std::span<const std::string_view> rows;
};

// ICON_1, the program's icon (a balance), in the main window, the about box and a minimised
// window.
std::span<const ProgramIcon> ProgramIcons();
// The icon of that name, without regard to case, or nullptr.
const ProgramIcon* FindProgramIcon(std::string_view name);
