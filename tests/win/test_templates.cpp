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

// Every dialog as the program's description lays it out, written from that description and
// not from the templates: a control's style is its kind's with the flags listed for it.
struct ExpectedControl {
  // The id -1 repeats within a template, four times in THISZENTO, so the tests match controls by
  // their position in the list and never look one up by id.
  int id;
  std::string_view class_name;
  // Compared as a whole value, so a flag too many fails just as a missing one does.
  DWORD style;
  // In dialog units: x and cx count quarters of a character's width, y and cy eighths of its
  // height.
  short x, y, cx, cy;
  const char* text;  // nullptr: a line of the program's own choosing
};

// One row of kTemplates. The font's size has no field because the test expects 8 points for all of
// them.
struct ExpectedTemplate {
  const char* name;
  DWORD style;
  short x, y, cx, cy;
  const char* class_name;  // "": the standard dialog class
  const char* caption;     // nullptr: a caption of the program's own choosing
  const char* font;
  std::vector<ExpectedControl> controls;
};

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;  // every control is a visible child window
constexpr DWORD kButton = kChild | BS_PUSHBUTTON;
constexpr DWORD kDefault = kChild | BS_DEFPUSHBUTTON;
constexpr DWORD kGroup = kChild | BS_GROUPBOX;
constexpr DWORD kCentred = kChild | SS_CENTER | WS_GROUP;
// The list box of both selectors, kept in sorted order. THISZENTO's list spells out its own flags
// because it must not have LBS_SORT.
constexpr DWORD kSetList = kChild | LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER | WS_TABSTOP;
constexpr DWORD kField = kChild | ES_LEFT | WS_BORDER | WS_TABSTOP;  // no automatic scrolling
// Shared by NEWSET and RENAME, which appear as soon as they are created because of WS_VISIBLE.
constexpr DWORD kSetDescription =
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
// Shared by ABOUT and ABOUTME. Without WS_VISIBLE the window is still hidden when CreateDialog
// returns, which the load test checks.
constexpr DWORD kAboutBox = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// The selector's two forms differ in button 2, the row of the buttons and the frame.
std::vector<ExpectedControl> SelectorControls(short buttons_y, const char* button_2) {
  // OK, Rename and Delete start disabled. The group box comes after the controls it surrounds, and
  // since controls are compared by index, that order is part of what is tested.
  return {
      {101, kListBoxClass, kSetList, 10, 13, 145, 68, ""},
      {1, kButtonClass, kDefault | WS_DISABLED | WS_TABSTOP, 17, buttons_y, 50, 14, "OK"},
      {2, kButtonClass, kButton | WS_TABSTOP, 78, buttons_y, 50, 14, button_2},
      {998, kButtonClass, kButton | WS_TABSTOP, 139, buttons_y, 50, 14, "Help"},
      {102, kButtonClass, kButton | WS_TABSTOP, 161, 12, 36, 14, "&New..."},
      {104, kButtonClass, kButton | WS_DISABLED | WS_TABSTOP, 161, 32, 36, 14, "&Rename"},
      {103, kButtonClass, kButton | WS_DISABLED | WS_TABSTOP, 161, 52, 36, 14, "&Delete"},
      {-1, kButtonClass, kGroup, 4, 2, 199, 82, " Select balancing set "},
  };
}

// The start-up form adds a ninth control, a white frame of 207 by 111 units, the size of the
// dialog itself. It goes at the end so that the first eight keep the positions they have in the
// other form.
std::vector<ExpectedControl> BootSelectorControls() {
  std::vector<ExpectedControl> controls = SelectorControls(91, "Quit Now");
  controls.push_back({-1, kStaticClass, kChild | SS_WHITEFRAME, 0, 0, 207, 111, ""});
  return controls;
}

// Two fixed controls and eleven lines of text make thirteen controls, in this order.
std::vector<ExpectedControl> AboutMeControls() {
  std::vector<ExpectedControl> controls = {
      {102, kButtonClass, kGroup, 3, 3, 158, 120, " Further Information "},
      {1, kButtonClass, kDefault | WS_TABSTOP, 57, 129, 50, 14, "Ok"},
  };
  // Lines are 8 units apart, one character row each. Leaving out 53 and 93 gives blank rows that
  // split the text into groups of five, four and two lines.
  for (short y : {13, 21, 29, 37, 45, 61, 69, 77, 85, 101, 109}) {
    controls.push_back({-1, kStaticClass, kCentred, 10, y, 144, 8, nullptr});
  }
  return controls;
}

// The names here are distinct, so an equal count together with a successful lookup of each name
// proves that the program has these templates and no others.
const ExpectedTemplate kTemplates[] = {
    {"THISZENTO",
     WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT,
     5,
     61,
     264,
     124,
     "QuentarMirrabelClass",
     "Mirrabel - (DEFAULT SET)",
     "MS Sans Serif",
     {
         {-1, kStaticClass, kChild | SS_WHITEFRAME, 0, 0, 264, 124, ""},
         {-1, kStaticClass, kChild | SS_LEFT | WS_GROUP, 6, 2, 80, 8, "Files to balance..."},
         {-1, kStaticClass, kChild | SS_BLACKFRAME, 0, 95, 264, 1, ""},
         // Not sorted: row r is the link at position r + 1, which Remove relies on.
         {101, kListBoxClass,
          kChild | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_USETABSTOPS,
          5, 12, 253, 82, ""},
         {102, kButtonClass, kButton | WS_TABSTOP, 7, 102, 50, 15, "&New Link >>"},
         {103, kButtonClass, kButton | WS_TABSTOP, 64, 102, 50, 15, "&Remove link"},
         {1, kButtonClass, kDefault | WS_TABSTOP, 121, 102, 50, 15, "&Balance Files"},
         {-1, kStaticClass, kChild | SS_ICON, 180, 99, 18, 20, "ICON_1"},
         {2, kButtonClass, kButton | WS_TABSTOP, 207, 102, 50, 15, "E&xit"},
     }},
    {"SELECTOR_BOOT", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT, 46, 29, 207,
     111, "QuentarMirrabelClass", "Mirrabel - Select", "MS Sans Serif", BootSelectorControls()},
    {"SELECTOR_INPROG",
     WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 6, 15, 207, 111,
     "", "Mirrabel - Select", "MS Sans Serif", SelectorControls(92, "Cancel")},
    {"NEWSET",
     kSetDescription,
     6,
     15,
     156,
     93,
     "",
     "New Balancing Set",
     "MS Sans Serif",
     {
         {102, kEditClass, kField, 10, 17, 86, 12, ""},
         {1, kButtonClass, kDefault | WS_TABSTOP, 108, 3, 44, 14, "OK"},
         {2, kButtonClass, kButton | WS_TABSTOP, 108, 21, 44, 14, "Cancel"},
         {998, kButtonClass, kButton | WS_TABSTOP, 108, 39, 44, 14, "Help"},
         {101, kButtonClass, kGroup, 4, 3, 99, 33, " Description of file set "},
         {103, kButtonClass, kGroup, 4, 39, 99, 50, " Balancing File "},
         {104, kEditClass, kField | ES_UPPERCASE, 10, 52, 86, 12, ""},
         {-1, kStaticClass, kChild | SS_LEFT | WS_GROUP, 10, 69, 86, 18,
          "A suitable file will be created if you do not specify a name."},
     }},
    {"RENAME",
     kSetDescription,
     6,
     15,
     156,
     84,
     "",
     "Rename Balancing Set",
     "MS Sans Serif",
     {
         {102, kEditClass, kField, 10, 17, 86, 12, ""},
         {1, kButtonClass, kDefault | WS_TABSTOP, 108, 7, 44, 14, "OK"},
         {2, kButtonClass, kButton | WS_TABSTOP, 108, 25, 44, 14, "Cancel"},
         {998, kButtonClass, kButton | WS_TABSTOP, 108, 43, 44, 14, "Help"},
         {101, kButtonClass, kGroup, 4, 3, 99, 33, " Description of file set "},
         {103, kButtonClass, kGroup, 4, 39, 99, 41, " Balancing File "},
         {104, kEditClass, kField | ES_UPPERCASE | ES_READONLY, 10, 52, 86, 12, ""},
         {-1, kStaticClass, kCentred, 7, 69, 93, 9, "You may not modify this field."},
     }},
    {"WAIT",
     WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_SYSMODAL,
     25,
     33,
     167,
     101,
     "",
     "Balancing Files...",
     "MS Sans Serif",
     {
         {200, kStaticClass, kCentred, 10, 17, 146, 8, "File1"},
         {-1, kStaticClass, kCentred, 10, 26, 146, 8, "and"},
         {300, kStaticClass, kCentred, 10, 35, 146, 8, "File2"},
         {201, kButtonClass, kGroup, 6, 4, 154, 45, " Currently Balancing "},
         {-1, kStaticClass, kCentred, 6, 55, 155, 26,
          "WARNING: To ensure data integrity, you may neither interrupt this process, nor switch "
          "to any other program until the conversion is complete. "},
         {-1, kStaticClass, kCentred, 47, 89, 72, 8, "Please stand by..."},
     }},
    {"ABOUT",
     kAboutBox,
     6,
     24,
     152,
     101,
     "",
     "About",
     "MS SANS SERIF",
     {
         {-1, kStaticClass, kChild | SS_GRAYFRAME, 4, 5, 144, 39, ""},
         {-1, kStaticClass, kChild | SS_LEFT | WS_GROUP, 37, 22, 89, 19,
          "Because you can't be in two places at once!"},
         {-1, kStaticClass, kChild | SS_RIGHT | WS_GROUP, 47, 51, 100, 8, nullptr},
         {1, kButtonClass, kButton | WS_TABSTOP, 11, 84, 62, 14, "Ok"},
         {111, kButtonClass, kButton | WS_TABSTOP, 79, 84, 62, 14, "About the author"},
         {201, kStaticClass, kChild | SS_LEFT | WS_GROUP, 5, 51, 46, 8, "VERSION"},
         {-1, kStaticClass, kChild | SS_ICON, 9, 10, 18, 20, "ICON_1"},
         {-1, kStaticClass, kChild | SS_LEFT | WS_GROUP, 37, 10, 102, 8, "Mirrabel for Windows"},
     }},
    {"ABOUTME", kAboutBox, 15, 19, 164, 145, "", nullptr, "MS SANS SERIF", AboutMeControls()},
};

// A line of the program's own choosing fits its place: one line, no wider than the control
// (4 units a character).
void ExpectOwnLine(std::string_view text, short width) {
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string_view::npos);
  // A centred line of ABOUTME is 144 units wide and so holds at most 36 characters; the version
  // line's neighbour in ABOUT, 100 units wide, holds 25.
  EXPECT_LE(text.size() * 4, static_cast<std::size_t>(width)) << '"' << text << '"';
}

TEST(ProgramTemplates, HoldEveryDialogAsItIsLaidOut) {
  // Catches a template the table does not list, which the loop below would pass over, since it
  // walks the table and not the program's templates.
  ASSERT_EQ(ProgramTemplates().size(), std::size(kTemplates));
  for (const ExpectedTemplate& expected : kTemplates) {
    SCOPED_TRACE(expected.name);
    // The search compares the name member exactly, case included. Its iterator is checked against
    // end() from a separate call, so both calls have to refer to the same storage.
    auto found = std::ranges::find(ProgramTemplates(), std::string_view(expected.name),
                                   &DialogTemplate::name);
    // An assertion that stops the test, because the lines below read through the iterator.
    ASSERT_NE(found, ProgramTemplates().end());
    EXPECT_EQ(found->style, expected.style);
    EXPECT_EQ(found->x, expected.x);
    EXPECT_EQ(found->y, expected.y);
    EXPECT_EQ(found->cx, expected.cx);
    EXPECT_EQ(found->cy, expected.cy);
    EXPECT_EQ(found->class_name, expected.class_name);
    // A null caption marks wording that the table does not fix; it is held to the dialog's width
    // instead, 164 units or 41 characters for ABOUTME.
    if (expected.caption != nullptr) {
      EXPECT_EQ(found->caption, expected.caption);
    } else {
      ExpectOwnLine(found->caption, expected.cx);
    }
    EXPECT_EQ(found->font_name, expected.font);
    EXPECT_EQ(found->font_points, 8);
    // The loop indexes both lists with one counter, so unequal lengths must stop the test here.
    ASSERT_EQ(found->controls.size(), expected.controls.size());
    for (std::size_t i = 0; i < expected.controls.size(); ++i) {
      const ExpectedControl& want = expected.controls[i];
      const ControlTemplate& got = found->controls[i];
      SCOPED_TRACE("control " + std::to_string(i) + ", id " + std::to_string(want.id));
      EXPECT_EQ(got.id, want.id);
      EXPECT_EQ(got.class_name, want.class_name);
      EXPECT_EQ(got.style, want.style) << std::hex << "0x" << got.style << " for 0x" << want.style;
      // The outer parentheses keep the commas inside the braces from being read as separators of
      // the macro's arguments.
      EXPECT_EQ((std::vector<short>{got.x, got.y, got.cx, got.cy}),
                (std::vector<short>{want.x, want.y, want.cx, want.cy}));
      if (want.text != nullptr) {
        EXPECT_EQ(got.text, want.text);
      } else {
        ExpectOwnLine(got.text, want.cx);
      }
    }
  }
}

// Walks the program's own templates, not the table, so these rules also hold for a template added
// later without a row above.
TEST(ProgramTemplates, EveryControlIsAVisibleChildAndEveryIconExists) {
  for (const DialogTemplate& dialog : ProgramTemplates()) {
    for (const ControlTemplate& control : dialog.controls) {
      SCOPED_TRACE(std::string(dialog.name) + " control " + std::to_string(control.id) + " \"" +
                   std::string(control.text) + "\"");
      EXPECT_EQ(control.style & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
      // The kind of a static control is a number in the low bits, not a flag of its own. SS_CENTER
      // is 1 and SS_ICON 3, so testing with SS_ICON alone would take centred text for an icon; the
      // mask isolates the number first.
      if (control.class_name == kStaticClass && (control.style & SS_TYPEMASK) == SS_ICON) {
        // An icon control's text is the name of its icon, not words to show.
        EXPECT_NE(FindProgramIcon(control.text), nullptr);
      }
    }
  }
}

TEST(ProgramIcon, FitsTheCellsOfAnIconControl) {
  // Asked for in small letters to show that the lookup ignores case, while the icon found keeps
  // its name in capitals.
  const ProgramIcon* icon = FindProgramIcon("icon_1");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->name, "ICON_1");
  // Units round up to whole cells: 20 high gives (20 + 7) / 8 = 3 rows, and 18 wide gives (18 + 3)
  // / 4 = 5 columns.
  ASSERT_EQ(icon->rows.size(), 3u);                                   // 20 units high
  for (std::string_view row : icon->rows) EXPECT_EQ(row.size(), 5u);  // 18 units wide
  EXPECT_EQ(FindProgramIcon("ICON_2"), nullptr);
}

// Each template, created by the dialog manager, has its controls in template order with
// their ids, texts and places, and the size its units give in cells.
class TemplateLoad : public ServicesTest {};

TEST_F(TemplateLoad, EveryTemplateCreatesItsControlsInTemplateOrder) {
  // THISZENTO and SELECTOR_BOOT name the program's own window class, which has to be registered
  // before a dialog of that class is created.
  RegisterProgramClass();
  for (const DialogTemplate& dialog : ProgramTemplates()) {
    SCOPED_TRACE(std::string(dialog.name));
    // Handles no message, so the window is examined just as the dialog manager built it.
    auto keep_open = [](HWND, UINT, WPARAM, LPARAM) -> BOOL { return FALSE; };
    // Asked for in small letters: the program asks for "wait".
    std::string lower_name(dialog.name);
    // The cast to unsigned char matters because tolower is undefined for a negative char value.
    for (char& c : lower_name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    HWND window = CreateDialog(kProgramInstance, lower_name.c_str(), kNoWindow, keep_open);
    ASSERT_NE(window, kNoWindow);

    char text[256];
    GetWindowText(window, text, sizeof text);
    EXPECT_EQ(std::string(text), dialog.caption);
    EXPECT_EQ(IsWindowVisible(window) != FALSE, (dialog.style & WS_VISIBLE) != 0);
    RECT client;
    GetClientRect(window, &client);
    // Part of a cell counts as a whole one: WAIT is 167 units wide, and (167 + 3) / 4 gives 42
    // columns.
    EXPECT_EQ(client.right - client.left, (dialog.cx + 3) / 4);
    // Eight units make a row, again rounded up: WAIT's 101 units give (101 + 7) / 8 = 13 rows.
    EXPECT_EQ(client.bottom - client.top, (dialog.cy + 7) / 8);

    std::vector<HWND> children;
    // The callback captures nothing, so it can be passed as a plain function; the vector reaches
    // it through the LPARAM. Returning TRUE keeps the enumeration going to the last child.
    EnumChildWindows(
        window,
        [](HWND child, LPARAM list) {
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    // The order in which the children were enumerated is then compared with the template's, index
    // by index, which needs equal counts.
    ASSERT_EQ(children.size(), dialog.controls.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
      const ControlTemplate& control = dialog.controls[i];
      SCOPED_TRACE("control " + std::to_string(i));
      EXPECT_EQ(GetDlgCtrlID(children[i]), control.id);
      GetClassName(children[i], text, sizeof text);
      // Case is ignored here, as window class names do not depend on it.
      EXPECT_STRCASEEQ(text, std::string(control.class_name).c_str());
      // List boxes and edit fields are left out of the text comparison; the table above gives them
      // empty texts.
      if (control.class_name != kListBoxClass && control.class_name != kEditClass) {
        GetWindowText(children[i], text, sizeof text);
        EXPECT_EQ(std::string(text), control.text);
      }
      // Both sides are reduced to bool first, since a BOOL may be any nonzero value when true.
      EXPECT_EQ(IsWindowEnabled(children[i]) != FALSE, (control.style & WS_DISABLED) == 0);
    }
    DestroyWindow(window);
  }
}

}  // namespace
