// The program's dialog templates: each one loads through the dialog manager with its
// controls in template order, as the program's dialogs expect them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win/dialog_template.h"
#include "resources/resources.h"
#include "tests/win/test_services_fixture.h"

namespace {

using namespace win;

struct ExpectedTemplate {
  const char* name;
  const char* caption;
  short x, y, cx, cy;
  bool visible;        // shown as soon as it is created
  bool program_class;  // created in the class start-up registers
  const char* font;
  // Each control as "<id> <kind>": static, frame, icon, button, default, group, edit, list.
  std::vector<std::string> controls;
};

const ExpectedTemplate kTemplates[] = {
    {"THISZENTO",
     "Mirrabel - (DEFAULT SET)",
     5,
     61,
     264,
     124,
     false,
     true,
     "MS Sans Serif",
     {"-1 frame", "-1 static", "-1 frame", "101 list", "102 button", "103 button", "1 default",
      "-1 icon", "2 button"}},
    {"SELECTOR_BOOT",
     "Mirrabel - Select",
     46,
     29,
     207,
     111,
     false,
     true,
     "MS Sans Serif",
     {"101 list", "1 default", "2 button", "998 button", "102 button", "104 button", "103 button",
      "-1 group", "-1 frame"}},
    {"SELECTOR_INPROG",
     "Mirrabel - Select",
     6,
     15,
     207,
     111,
     true,
     false,
     "MS Sans Serif",
     {"101 list", "1 default", "2 button", "998 button", "102 button", "104 button", "103 button",
      "-1 group"}},
    {"NEWSET",
     "New Balancing Set",
     6,
     15,
     156,
     93,
     true,
     false,
     "MS Sans Serif",
     {"102 edit", "1 default", "2 button", "998 button", "101 group", "103 group", "104 edit",
      "-1 static"}},
    {"RENAME",
     "Rename Balancing Set",
     6,
     15,
     156,
     84,
     true,
     false,
     "MS Sans Serif",
     {"102 edit", "1 default", "2 button", "998 button", "101 group", "103 group", "104 edit",
      "-1 static"}},
    {"WAIT",
     "Balancing Files...",
     25,
     33,
     167,
     101,
     true,
     false,
     "MS Sans Serif",
     {"200 static", "-1 static", "300 static", "201 group", "-1 static", "-1 static"}},
    {"ABOUT",
     "About",
     6,
     24,
     152,
     101,
     false,
     false,
     "MS SANS SERIF",
     {"-1 frame", "-1 static", "-1 static", "1 button", "111 button", "201 static", "-1 icon",
      "-1 static"}},
    {"ABOUTME",
     "About the Mirrabel Team",
     15,
     19,
     164,
     200,
     false,
     false,
     "MS SANS SERIF",
     {"102 group", "1 default", "-1 static", "-1 static", "-1 static", "-1 static", "-1 static",
      "-1 static", "-1 static", "-1 static", "-1 static", "-1 static", "-1 static"}},
};

std::string KindOf(const ControlTemplate& control) {
  if (control.class_name == kListBoxClass) return "list";
  if (control.class_name == kEditClass) return "edit";
  if (control.class_name == kButtonClass) {
    switch (control.style & BS_TYPEMASK) {
      case BS_DEFPUSHBUTTON:
        return "default";
      case BS_GROUPBOX:
        return "group";
      default:
        return "button";
    }
  }
  switch (control.style & SS_TYPEMASK) {
    case SS_ICON:
      return "icon";
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME:
      return "frame";
    default:
      return "static";
  }
}

std::vector<std::string> Controls(const DialogTemplate& dialog) {
  std::vector<std::string> controls;
  for (const ControlTemplate& control : dialog.controls) {
    controls.push_back(std::to_string(control.id) + " " + KindOf(control));
  }
  return controls;
}

TEST(ProgramTemplates, HoldEveryDialogAsItIsLaidOut) {
  ASSERT_EQ(ProgramTemplates().size(), std::size(kTemplates));
  for (const ExpectedTemplate& expected : kTemplates) {
    SCOPED_TRACE(expected.name);
    auto found = std::ranges::find(ProgramTemplates(), std::string_view(expected.name),
                                   &DialogTemplate::name);
    ASSERT_NE(found, ProgramTemplates().end());
    EXPECT_EQ(found->caption, expected.caption);
    EXPECT_EQ(found->x, expected.x);
    EXPECT_EQ(found->y, expected.y);
    EXPECT_EQ(found->cx, expected.cx);
    EXPECT_EQ(found->cy, expected.cy);
    EXPECT_EQ((found->style & WS_VISIBLE) != 0, expected.visible);
    EXPECT_EQ(found->class_name, expected.program_class ? "QuentarMirrabelClass" : "");
    EXPECT_EQ(found->font_name, expected.font);
    EXPECT_EQ(found->font_points, 8);
    EXPECT_EQ(Controls(*found), expected.controls);
  }
}

TEST(ProgramTemplates, EveryControlIsAVisibleChildAndEveryIconExists) {
  for (const DialogTemplate& dialog : ProgramTemplates()) {
    for (const ControlTemplate& control : dialog.controls) {
      SCOPED_TRACE(std::string(dialog.name) + " control " + std::to_string(control.id) + " \"" +
                   std::string(control.text) + "\"");
      EXPECT_EQ(control.style & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
      if (KindOf(control) == "icon") {
        EXPECT_NE(FindProgramIcon(control.text), nullptr);
      }
    }
  }
}

TEST(ProgramIcon, FitsTheCellsOfAnIconControl) {
  const ProgramIcon* icon = FindProgramIcon("icon_1");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->name, "ICON_1");
  ASSERT_EQ(icon->rows.size(), 3u);                                   // 20 units high
  for (std::string_view row : icon->rows) EXPECT_EQ(row.size(), 5u);  // 18 units wide
  EXPECT_EQ(FindProgramIcon("ICON_2"), nullptr);
}

// Each template, created by the dialog manager, has its controls in template order with
// their ids, texts and places, and the size its units give in cells.
class TemplateLoad : public ServicesTest {};

TEST_F(TemplateLoad, EveryTemplateCreatesItsControlsInTemplateOrder) {
  RegisterProgramClass();
  for (const DialogTemplate& dialog : ProgramTemplates()) {
    SCOPED_TRACE(std::string(dialog.name));
    auto keep_open = [](HWND, UINT, WPARAM, LPARAM) -> BOOL { return FALSE; };
    // Asked for in small letters: the program asks for "wait".
    std::string lower_name(dialog.name);
    for (char& c : lower_name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    HWND window = CreateDialog(kProgramInstance, lower_name.c_str(), kNoWindow, keep_open);
    ASSERT_NE(window, kNoWindow);

    char text[256];
    GetWindowText(window, text, sizeof text);
    EXPECT_EQ(std::string(text), dialog.caption);
    EXPECT_EQ(IsWindowVisible(window) != FALSE, (dialog.style & WS_VISIBLE) != 0);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right - client.left, (dialog.cx + 3) / 4);
    EXPECT_EQ(client.bottom - client.top, (dialog.cy + 7) / 8);

    std::vector<HWND> children;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM list) {
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    ASSERT_EQ(children.size(), dialog.controls.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
      const ControlTemplate& control = dialog.controls[i];
      SCOPED_TRACE("control " + std::to_string(i));
      EXPECT_EQ(GetDlgCtrlID(children[i]), control.id);
      GetClassName(children[i], text, sizeof text);
      EXPECT_STRCASEEQ(text, std::string(control.class_name).c_str());
      if (control.class_name != kListBoxClass && control.class_name != kEditClass) {
        GetWindowText(children[i], text, sizeof text);
        EXPECT_EQ(std::string(text), control.text);
      }
      EXPECT_EQ(IsWindowEnabled(children[i]) != FALSE, (control.style & WS_DISABLED) == 0);
    }
    DestroyWindow(window);
  }
}

}  // namespace
