// The system menu: the standard items, the main window's edits, greyed items, and what a
// chosen item does.

#include <string>

#include "tests/win/core_fixture.h"

namespace core_test {
namespace {

using SystemMenu = CoreTest;

// A copy of one menu item that no longer depends on the menu, so lists taken at different moments
// can be compared after the dialog has closed.
struct Item {
  UINT id;
  std::string text;
  bool grayed;

  bool operator==(const Item&) const = default;
};

// GoogleTest finds this operator through the type's namespace and uses it to print the items when
// two lists differ.
std::ostream& operator<<(std::ostream& out, const Item& item) {
  return out << "{" << item.id << ", \"" << item.text << "\"" << (item.grayed ? ", grayed" : "")
             << "}";
}

std::vector<Item> ItemsOf(HWND window) {
  HMENU menu = GetSystemMenu(window, FALSE);
  std::vector<Item> items;
  // Items are read by position because separators share the id 0 and could not be told apart by
  // command. An empty menu gives an empty list.
  for (int position = 0; position < GetMenuItemCount(menu); ++position) {
    char text[64];
    GetMenuString(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    UINT state = GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION);
    items.push_back({GetMenuItemID(menu, position), text, (state & MF_GRAYED) != 0});
  }
  return items;
}

const Item kSeparator{0, "", false};

// The items are edited in the window's own menu, so both lists come from the same menu and the
// first must be taken before the first removal. Added items go to the end, below Close.
TEST_F(SystemMenu, MainWindowEditsLeaveExactlyItsItems) {
  static std::vector<Item> standard, edited;
  DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
    if (message == WM_INITDIALOG) {
      standard = ItemsOf(dialog);
      HMENU menu = GetSystemMenu(dialog, FALSE);
      // Removal goes by command, since the first one moves the later items up and would make fixed
      // positions wrong.
      RemoveMenu(menu, SC_SIZE, MF_BYCOMMAND);
      RemoveMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
      AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
      AppendMenu(menu, MF_STRING, 503, "&Select Set");
      AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
      AppendMenu(menu, MF_STRING, 501, "&Help");
      AppendMenu(menu, MF_STRING, 502, "&About");
      edited = ItemsOf(dialog);
    }
    return RecordingProc(dialog, message, wparam, lparam);
  };
  display.Enter();
  DialogBox(kProgramInstance, "MAINLIKE", kNoWindow, proc);
  // Restored, with a minimise box and no sizing frame.
  EXPECT_EQ(standard, (std::vector<Item>{{SC_RESTORE, "&Restore", true},
                                         {SC_MOVE, "&Move", false},
                                         {SC_SIZE, "&Size", true},
                                         {SC_MINIMIZE, "Mi&nimize", false},
                                         {SC_MAXIMIZE, "Ma&ximize", true},
                                         kSeparator,
                                         {SC_CLOSE, "&Close\tAlt+F4", false}}));
  EXPECT_EQ(edited, (std::vector<Item>{{SC_RESTORE, "&Restore", true},
                                       {SC_MOVE, "&Move", false},
                                       {SC_MINIMIZE, "Mi&nimize", false},
                                       kSeparator,
                                       {SC_CLOSE, "&Close\tAlt+F4", false},
                                       kSeparator,
                                       {503, "&Select Set", false},
                                       kSeparator,
                                       {501, "&Help", false},
                                       {502, "&About", false}}));
}

TEST_F(SystemMenu, WindowWithoutOneHasNoMenu) {
  // Starts at a value other than 0, so the final check shows that GetSystemMenu really returned 0.
  static HMENU menu = 1;
  DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
    if (message == WM_INITDIALOG) menu = GetSystemMenu(dialog, FALSE);
    if (message == WM_COMMAND && wparam == IDCANCEL) EndDialog(dialog, 0);
    return Record(dialog, message, wparam, lparam);
  };
  // Without a system menu this input must be dropped and no WM_SYSCOMMAND sent. The Escape after
  // it still ends the dialog, because that key does not go through the menu.
  display.Close();  // no menu to choose Close from
  display.Escape();
  EXPECT_EQ(DialogBox(kProgramInstance, "SYSMODAL", kNoWindow, proc), 0);
  EXPECT_EQ(menu, 0);
  for (const Received& received : Log()) EXPECT_NE(received.message, WM_SYSCOMMAND);
}

// What arrives when items are chosen, and what their usual effect leaves.
TEST_F(SystemMenu, ChosenItemArrivesAsSysCommandAndTheUsualThingFollows) {
  static std::vector<WPARAM> sys_commands;
  DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
    if (message == WM_INITDIALOG) {
      AppendMenu(GetSystemMenu(dialog, FALSE), MF_STRING, 503, "&Select Set");
      AppendMenu(GetSystemMenu(dialog, FALSE), MF_STRING | MF_GRAYED, 504, "&Greyed");
    }
    // Only noted here; the message goes on to RecordingProc, so the usual effect of the item still
    // follows.
    if (message == WM_SYSCOMMAND) sys_commands.push_back(wparam);
    return RecordingProc(dialog, message, wparam, lparam);
  };
  display.ChooseSystemMenuItem(503);
  display.ChooseSystemMenuItem(504);  // greyed: refused
  display.Restore();                  // greyed while restored: refused
  display.Minimize();
  display.Minimize();  // greyed once minimised
  display.Restore();
  display.Close();
  EXPECT_EQ(DialogBox(kProgramInstance, "MAINLIKE", kNoWindow, proc), IDCANCEL);
  // Of the seven choices four arrive. 504, the first Restore and the second Minimize are greyed at
  // that moment, which shows that the state is looked up when the item is chosen and not once at
  // the start.
  EXPECT_EQ(sys_commands, (std::vector<WPARAM>{503, SC_MINIMIZE, SC_RESTORE, SC_CLOSE}));
  // The first entry comes from showing the dialog, before an item has been chosen; the other two
  // come from Minimize and Restore.
  EXPECT_EQ(Sizes(), (std::vector<WPARAM>{SIZE_RESTORED, SIZE_MINIMIZED, SIZE_RESTORED}));
  EXPECT_EQ(Commands(), std::vector<WPARAM>{IDCANCEL});  // the WM_CLOSE the procedure left
}

TEST_F(SystemMenu, MenuOpensFromTheKeyboardAndChoosesByMnemonicOrArrows) {
  struct Row {
    const char* name;
    void (*script)(ScriptedDisplay&);
    WPARAM first_sys_command;
  };
  // The rows that minimise the window go on with Restore and Escape, because the dialog must be
  // open again and then closed for DialogBox to return IDCANCEL.
  const Row rows[] = {
      {"Alt+Space then n",
       [](ScriptedDisplay& s) { s.Alt(' '), s.Type("n"), s.Restore(), s.Escape(); }, SC_MINIMIZE},
      // The highlight starts on Restore; Down goes on to Move, Size, Minimize.
      {"arrows then Enter",
       [](ScriptedDisplay& s) {
         s.Alt(' ');
         // Three steps from Restore pass Move and Size and reach Minimize. Size is greyed in this
         // window but still counts as a step, so the highlight does not skip greyed items.
         for (int i = 0; i < 3; ++i) s.PressKey(Key::kDown);
         s.Enter(), s.Restore(), s.Escape();
       },
       SC_MINIMIZE},
      {"Esc closes the menu only",
       [](ScriptedDisplay& s) { s.Alt(' '), s.Escape(), s.Alt(' '), s.Type("c"); }, SC_CLOSE},
      // MAINLIKE's frame begins at cell 0,6; its top-left cell is the menu box.
      {"click on the menu box", [](ScriptedDisplay& s) { s.Click(0, 6), s.Type("c"); }, SC_CLOSE},
      {"double click on the menu box", [](ScriptedDisplay& s) { s.DoubleClick(0, 6); }, SC_CLOSE},
      {"click on the minimise box",
       [](ScriptedDisplay& s) { s.Click(67, 6), s.Restore(), s.Escape(); }, SC_MINIMIZE},
  };
  for (const Row& row : rows) {
    Log().clear();
    row.script(display);
    EXPECT_EQ(DialogBox(kProgramInstance, "MAINLIKE", kNoWindow, RecordingProc), IDCANCEL)
        << row.name;
    WPARAM first = 0;
    // The search stops at the first system command, since the rows that minimise log a later
    // SC_RESTORE as well. If none came, the value stays 0 and the row fails.
    for (const Received& received : Log()) {
      if (received.message == WM_SYSCOMMAND) {
        first = received.wparam;
        break;
      }
    }
    EXPECT_EQ(first, row.first_sys_command) << row.name;
    EXPECT_EQ(display.PendingInput(), 0u) << row.name;
  }
}

TEST_F(SystemMenu, OpenMenuIsDrawnUnderTheMenuBox) {
  display.Alt(' ');
  // The script ends with the menu open; the screen was painted before the wait.
  EXPECT_THROW(DialogBox(kProgramInstance, "MAINLIKE", kNoWindow, RecordingProc), ScriptExhausted);
  const std::optional<MenuView>& menu = display.LastScreen().menu;
  // Asserted before the menu is read, because using an empty optional is undefined.
  ASSERT_TRUE(menu.has_value());
  std::vector<std::string> texts;
  for (const MenuLineView& line : menu->lines) texts.push_back(line.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Restore", "Move", "Size", "Minimize", "Maximize", "",
                                             "Close"}));
  // The index counts from 0 in the text without its ampersand, so the "n" in "Minimize" is at 2.
  EXPECT_EQ(menu->lines[3].mnemonic, 2);  // Mi&nimize
  // The tab in "&Close\tAlt+F4" divides the item: what follows it is kept apart from the text and
  // drawn in its own column.
  EXPECT_EQ(menu->lines[6].accelerator, "Alt+F4");
  EXPECT_TRUE(menu->lines[0].grayed);
  EXPECT_TRUE(menu->lines[5].separator);
  // The highlight starts on the first line even though Restore is greyed.
  EXPECT_EQ(menu->highlighted, 0);
  // Below the frame's top-left cell: "Close  Alt+F4" and a blank and border each side.
  EXPECT_EQ(menu->rect.left, 0);
  EXPECT_EQ(menu->rect.top, 7);
  // The widest line sets the width: 5 for "Close", 2 between and 6 for "Alt+F4" make 13, and a
  // blank and a border on both sides bring it to 17.
  EXPECT_EQ(menu->rect.right, 17);
  // The top at row 7, one row for each of the seven lines and two for the borders give 16, one
  // past the last row drawn.
  EXPECT_EQ(menu->rect.bottom, 7 + 7 + 2);
}

}  // namespace
}  // namespace core_test
