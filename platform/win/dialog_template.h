#pragma once

// Dialog templates as data: the dialog manager creates a dialog and its controls from one of
// these, found by name without regard to case. Coordinates are dialog units.

#include <span>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/win/win.h"

namespace win {

// Window styles.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;        // on controls
constexpr DWORD WS_TABSTOP = 0x00010000;      // on controls
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;  // on top-level windows
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;  // on top-level windows

// Dialog styles.
constexpr DWORD DS_SYSMODAL = 0x0002;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;

// Static controls.
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;
constexpr DWORD SS_ICON = 0x0003;
constexpr DWORD SS_BLACKFRAME = 0x0007;
constexpr DWORD SS_GRAYFRAME = 0x0008;
constexpr DWORD SS_WHITEFRAME = 0x0009;
constexpr DWORD SS_TYPEMASK = 0x000F;
constexpr DWORD SS_NOPREFIX = 0x0080;  // an & in the text is shown, not a mnemonic

// Buttons.
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_GROUPBOX = 0x0007;
constexpr DWORD BS_TYPEMASK = 0x000F;

// Edit fields.
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_UPPERCASE = 0x0008;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;

// List boxes.
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_USETABSTOPS = 0x0080;
constexpr DWORD LBS_LINKS = 0x4000;  // a text with links (win.h, SetListLinks)

// Control classes, named as templates name them.
constexpr std::string_view kStaticClass = "STATIC";
constexpr std::string_view kButtonClass = "BUTTON";
constexpr std::string_view kEditClass = "EDIT";
constexpr std::string_view kListBoxClass = "LISTBOX";

struct ControlTemplate {
  int id;                       // -1 for controls the program never addresses
  std::string_view class_name;  // one of the classes above
  DWORD style;                  // WS_CHILD and WS_VISIBLE are implied
  short x, y, cx, cy;
  std::string_view text;  // for SS_ICON: the icon resource's name
};

struct DialogTemplate {
  std::string_view name;
  DWORD style;
  short x, y, cx, cy;
  std::string_view class_name;  // empty: the standard dialog class
  std::string_view caption;
  std::string_view font_name;
  int font_points;
  std::span<const ControlTemplate> controls;  // in template (and tab) order
};

// Templates, window classes and resources are named without regard to ASCII case.
using dos::SameName;

// Adds templates the modal call can find; a later one of the same name wins.
void InstallTemplates(std::span<const DialogTemplate> templates);
// The template of that name, without regard to case, or nullptr.
const DialogTemplate* FindTemplate(std::string_view name);

}  // namespace win
