// List boxes, edit fields, static texts, fonts and colours.

#include <algorithm>
#include <string>

#include "tests/win/core_fixture.h"

namespace core_test {
namespace {

using Controls = CoreTest;

// The list notifications a dialog received: (control id, notification code).
std::vector<std::pair<WPARAM, WORD>> Notifications() {
  // The control id comes in wParam and the notification code in the high word of lParam. ListsProc
  // also logs WM_USER entries that carry a list id in wParam, so the message must be tested as
  // well as the id.
  std::vector<std::pair<WPARAM, WORD>> out;
  for (const Received& received : Log()) {
    bool from_list = received.wparam == kSortedList || received.wparam == kPlainList ||
                     received.wparam == kQuietList;
    if (received.message == WM_COMMAND && from_list) {
      out.emplace_back(received.wparam, HIWORD(received.lparam));
    }
  }
  return out;
}

// Runs LISTS with the lines given added to every list at WM_INITDIALOG; `check` runs when
// OK is pressed.
using Check = void (*)(HWND dialog);
// ListsProc dereferences this without a null test, so it must be set before DialogBox runs, even
// for a case that needs no lines. Both pointers keep their values from one test to the next, so
// every test that runs ListsProc sets both.
const std::vector<std::string>* lines_to_add = nullptr;
// A plain function pointer takes only lambdas without captures, which is why the tests hand their
// data to the checks through statics. Null means no check.
Check check_at_ok = nullptr;

// Fills the three lists, logging the row that each LB_ADDSTRING returned as a made-up WM_USER
// entry: the list's id in wParam, the row in lParam. Every message then goes on to RecordingProc,
// which logs it and ends the dialog on IDOK or IDCANCEL.
BOOL ListsProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    for (int id : {kSortedList, kPlainList, kQuietList}) {
      for (const std::string& line : *lines_to_add) {
        Record(dialog, WM_USER, id,
               SendDlgItemMessage(dialog, id, LB_ADDSTRING, 0,
                                  reinterpret_cast<LPARAM>(line.c_str())));
      }
    }
  }
  // The check must come before RecordingProc, which ends the dialog on this same message; the
  // lists are still there to be asked. A dialog left with Escape gets IDCANCEL and runs no check.
  if (message == WM_COMMAND && wparam == IDOK && check_at_ok != nullptr) check_at_ok(dialog);
  return RecordingProc(dialog, message, wparam, lparam);
}

// Reads one row and expects LB_GETTEXTLEN and LB_GETTEXT to report the same length. A row past the
// end gives LB_ERR from both, so the result is then an empty string. The text and its terminator
// must fit in the 512 bytes.
std::string ListText(HWND dialog, int id, int row) {
  char line[512] = {};
  EXPECT_EQ(SendDlgItemMessage(dialog, id, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0),
            SendDlgItemMessage(dialog, id, LB_GETTEXT, static_cast<WPARAM>(row),
                               reinterpret_cast<LPARAM>(line)));
  return line;
}

// Reads the rows from top to bottom through ListText, so every row's two length answers are
// compared on the way. An empty list gives an empty vector.
std::vector<std::string> ListLines(HWND dialog, int id) {
  std::vector<std::string> out;
  int count = static_cast<int>(SendDlgItemMessage(dialog, id, LB_GETCOUNT, 0, 0));
  for (int row = 0; row < count; ++row) out.push_back(ListText(dialog, id, row));
  return out;
}

// The same seven lines go into all three lists. The sorted list must reorder them, while the plain
// list must return them as added.
TEST_F(Controls, SortedListOrdersItsLinesAndReportsTheSelectedRow) {
  static const std::vector<std::string> lines = {"beta [B]", "Alpha [A1]", "alpha [a]", "Beta [B2]",
                                                 "_under",   "gamma",      "alpha [a]"};
  lines_to_add = &lines;
  check_at_ok = [](HWND dialog) {
    // Without regard to ASCII case first, then by bytes; equal lines keep their order.
    EXPECT_EQ(ListLines(dialog, kSortedList),
              (std::vector<std::string>{"_under", "Alpha [A1]", "alpha [a]", "alpha [a]",
                                        "Beta [B2]", "beta [B]", "gamma"}));
    EXPECT_EQ(ListLines(dialog, kPlainList), lines);
    EXPECT_EQ(SendDlgItemMessage(dialog, kSortedList, LB_GETCURSEL, 0, 0), 4);
    EXPECT_EQ(ListText(dialog, kSortedList, 4), "Beta [B2]");
  };
  // The script is queued before DialogBox, which returns only when the dialog has ended. Row 4
  // counts in sorted order, so it is "Beta [B2]" and not the fifth line added.
  display.SelectRow(kSortedList, 4);
  display.Enter();
  DialogBox(kProgramInstance, "LISTS", kNoWindow, ListsProc);

  // The second "alpha [a]" went in after the first.
  std::vector<LPARAM> sorted_rows;
  for (const Received& received : Log()) {
    if (received.message == WM_USER && received.wparam == kSortedList) {
      sorted_rows.push_back(received.lparam);
    }
  }
  // Rows as each line went in: "beta [B]" 0; "Alpha [A1]" before it, 0; "alpha [a]" 1, since '1'
  // sorts before ']'; "Beta [B2]" 2; "_under" 0; "gamma" at the end, 5; the second "alpha [a]" 3,
  // behind its equal at 2.
  EXPECT_EQ(sorted_rows, (std::vector<LPARAM>{0, 0, 1, 2, 0, 5, 3}));
  // Only the scripted selection may appear here: filling the lists sends the dialog no
  // notification.
  EXPECT_EQ(Notifications(), (std::vector<std::pair<WPARAM, WORD>>{{kSortedList, LBN_SELCHANGE}}));
}

// When the folded texts are equal, bytes decide, and ASCII capitals come before small letters:
// "BETA" precedes "Beta" because 'E' is less than 'e'. Between "ALPHA" and "Alpha2" the folded
// prefix decides, before any byte is compared with regard to case.
TEST_F(Controls, SortedListPutsAPrefixFirstAndLinesThatDifferInCaseOnlyByTheirBytes) {
  static const struct {
    const char* what;
    std::vector<std::string> added, sorted;
  } kCases[] = {
      {"a prefix first", {"alphabet", "alpha"}, {"alpha", "alphabet"}},
      {"a prefix in other case first", {"Alpha2", "ALPHA", "alph"}, {"alph", "ALPHA", "Alpha2"}},
      {"case only: by bytes", {"beta", "Beta", "BETA", "bEta"}, {"BETA", "Beta", "bEta", "beta"}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.what);
    // The check cannot capture the row, so it reads this static. The initializer runs only once,
    // hence the separate assignment on every pass.
    static const std::vector<std::string>* expected = nullptr;
    expected = &row.sorted;
    lines_to_add = &row.added;
    check_at_ok = [](HWND dialog) { EXPECT_EQ(ListLines(dialog, kSortedList), *expected); };
    display.Enter();
    DialogBox(kProgramInstance, "LISTS", kNoWindow, ListsProc);
  }
}

// Names as a folder gives them, with many that sort alike: letters in both cases, the
// characters around the letters in ASCII, UTF-8 bytes, prefixes of one another.
std::vector<std::string> ManyNames() {
  // '[', '_' and '`' lie between 'Z' and 'a', so folding to small letters puts them before the
  // letters and folding to capitals would put them after. The last entry is one character of two
  // bytes.
  const std::string kCharacters[] = {"a", "A", "b", "B", "_", "[", "`", "@", ".", "\xc3\xa9"};
  std::vector<std::string> names;
  // The fixed seed gives the same names on every run, so a failure can be repeated.
  unsigned next = 12345;
  for (int i = 0; i < 3000; ++i) {
    std::string name;
    // Lengths run 1, 2, 3, 4 and round again. That makes 750 names of a single character drawn
    // from ten, so equal lines are certain.
    for (int length = 1 + i % 4; length > 0; --length) {
      next = next * 1103515245u + 12345u;
      // The index comes from the high bits because the low bits of such a generator repeat after
      // short periods.
      name += kCharacters[(next >> 16) % std::size(kCharacters)];
    }
    names.push_back(name);
  }
  return names;
}

// Uses the lists that ListsProc filled line by line as the expected result, then has
// SetListBoxLines replace their contents with the same lines in their original order. Rows left
// over from the first filling would make the comparison fail.
TEST_F(Controls, ListFilledInOneStepHasTheRowsOfOneFilledARowAtATime) {
  static const struct {
    const char* what;
    std::vector<std::string> lines;
  } kCases[] = {
      {"case, then bytes", {"beta [B]", "Alpha [A1]", "alpha [a]", "Beta [B2]", "_under", "gamma"}},
      {"prefixes and equal lines", {"abc", "ab", "ABC", "Ab", "a", "ab", "", "AB"}},
      {"a folder's lines", {"[..]", "[sub]", "[Sub]", "\xc3\xa9.txt", "E.TXT", "e.txt", "~x"}},
      {"thousands alike", ManyNames()},
      {"none", {}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.what);
    lines_to_add = &row.lines;
    check_at_ok = [](HWND dialog) {
      for (int id : {kSortedList, kPlainList}) {
        std::vector<std::string> row_at_a_time = ListLines(dialog, id);
        // Selects a row first, so that the LB_ERR expected below shows that the new filling
        // cleared the selection. In the "none" case there is no row to select.
        SendDlgItemMessage(dialog, id, LB_SETCURSEL, 0, 0);
        EXPECT_EQ(SetListBoxLines(GetDlgItem(dialog, id), *lines_to_add), TRUE);
        EXPECT_EQ(ListLines(dialog, id), row_at_a_time) << "list " << id;
        EXPECT_EQ(SendDlgItemMessage(dialog, id, LB_GETCURSEL, 0, 0), LB_ERR);
      }
    };
    display.Enter();
    DialogBox(kProgramInstance, "LISTS", kNoWindow, ListsProc);
  }
  EXPECT_EQ(SetListBoxLines(kNoWindow, {"a"}), FALSE) << "not a list box";
}

// The test above only compares two ways of filling, and an ordering mistake common to both would
// pass it. This one holds the order against a written list: '[' before '_' before the letters, and
// "ab" before "Alpha" because 'b' is less than 'l'.
TEST_F(Controls, ListFilledInOneStepSortsAsWrittenOut) {
  static const std::vector<std::string> lines = {"beta [B]", "Alpha [A1]", "alpha [a]", "Beta [B2]",
                                                 "_under",   "gamma",      "[..]",      "ab"};
  lines_to_add = &lines;
  check_at_ok = [](HWND dialog) {
    SetListBoxLines(GetDlgItem(dialog, kSortedList), lines);
    EXPECT_EQ(ListLines(dialog, kSortedList),
              (std::vector<std::string>{"[..]", "_under", "ab", "Alpha [A1]", "alpha [a]",
                                        "Beta [B2]", "beta [B]", "gamma"}));
  };
  display.Enter();
  DialogBox(kProgramInstance, "LISTS", kNoWindow, ListsProc);
}

TEST_F(Controls, DoubleClickSendsDblclkAfterSelchangeAndOnlyWithNotify) {
  static const std::vector<std::string> lines = {"one", "two", "three"};
  // Fetched while the dialog is open, because its controls are gone once DialogBox has returned
  // and the log is examined.
  static HWND plain_list = kNoWindow;
  lines_to_add = &lines;
  check_at_ok = [](HWND dialog) {
    plain_list = GetDlgItem(dialog, kPlainList);
    EXPECT_EQ(SendDlgItemMessage(dialog, kPlainList, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendDlgItemMessage(dialog, kQuietList, LB_GETCURSEL, 0, 0), 2);
  };
  display.DoubleClickRow(kPlainList, 1);
  display.DoubleClickRow(kQuietList, 2);
  display.Enter();  // the focus is on the quiet list: Enter goes to the default button
  DialogBox(kProgramInstance, "LISTS", kNoWindow, ListsProc);
  // The quiet list's selection did move to row 2, as the check saw, yet it adds nothing here. The
  // plain list reports the new selection first and the double click second.
  EXPECT_EQ(Notifications(), (std::vector<std::pair<WPARAM, WORD>>{{kPlainList, LBN_SELCHANGE},
                                                                   {kPlainList, LBN_DBLCLK}}));
  for (const Received& received : Log()) {
    if (received.message == WM_COMMAND && received.wparam == kPlainList) {
      EXPECT_EQ(LOWORD(received.lparam), plain_list);
    }
  }
}

TEST_F(Controls, ListAnswersItsMessages) {
  static const std::vector<std::string> lines = {"one", "two"};
  lines_to_add = &lines;
  check_at_ok = [](HWND dialog) {
    // The lParam is always 0, so LB_GETTEXT has no buffer to write to; through this helper it may
    // only be asked for a row that does not exist.
    auto send = [dialog](UINT message, WPARAM wparam) {
      return SendDlgItemMessage(dialog, kPlainList, message, wparam, 0);
    };
    EXPECT_EQ(send(LB_GETCURSEL, 0), LB_ERR);
    // With two lines the valid rows are 0 and 1. The selection starts out as none, which
    // LB_GETCURSEL also reports as LB_ERR.
    EXPECT_EQ(send(LB_SETCURSEL, 5), LB_ERR);
    EXPECT_EQ(send(LB_SETCURSEL, 1), 1);
    EXPECT_EQ(send(LB_GETCURSEL, 0), 1);
    EXPECT_EQ(send(LB_GETTEXTLEN, 2), LB_ERR);
    EXPECT_EQ(send(LB_GETTEXT, 2), LB_ERR);
    EXPECT_EQ(send(LB_GETCOUNT, 0), 2);
    // Row 1 is still selected at this point, so the last expectation shows that emptying the list
    // drops the selection too.
    EXPECT_EQ(send(LB_RESETCONTENT, 0), 0);
    EXPECT_EQ(send(LB_GETCOUNT, 0), 0);
    EXPECT_EQ(send(LB_GETCURSEL, 0), LB_ERR);
  };
  display.Enter();
  DialogBox(kProgramInstance, "LISTS", kNoWindow, ListsProc);
}

TEST_F(Controls, ArrowKeysMoveTheSelectionAndTellTheParent) {
  static const std::vector<std::string> lines = {"one", "two"};
  lines_to_add = &lines;
  check_at_ok = [](HWND dialog) {
    EXPECT_EQ(SendDlgItemMessage(dialog, kPlainList, LB_GETCURSEL, 0, 0), 1);
  };
  display.Tab();  // from the sorted list to the plain one
  // With nothing selected, the first Down goes to row 0 and the second to row 1, which makes the
  // two notices expected below.
  display.PressKey(Key::kDown);
  display.PressKey(Key::kDown);
  display.PressKey(Key::kDown);  // stays on the last row: no notice
  display.Enter();
  DialogBox(kProgramInstance, "LISTS", kNoWindow, ListsProc);
  EXPECT_EQ(Notifications(), (std::vector<std::pair<WPARAM, WORD>>{{kPlainList, LBN_SELCHANGE},
                                                                   {kPlainList, LBN_SELCHANGE}}));
}

// The plain list as the display last drew it.
const ControlView* PlainList(const ScreenView& screen) {
  // The result points into the given screen and is good only as long as that screen is. It is null
  // when no window holds the list, so callers test it before use.
  for (const WindowView& window : screen.windows) {
    for (const ControlView& control : window.controls) {
      if (control.id == kPlainList) return &control;
    }
  }
  return nullptr;
}

TEST_F(Controls, ListViewExpandsTabsAndScrollsByTheExtent) {
  static const std::vector<std::string> lines = {"UnBalanced:\tC:\\WORK\\REPORT.DOC  and  A:\\X"};
  lines_to_add = &lines;
  check_at_ok = nullptr;
  struct Step {
    const char* name;
    int extent;
    int rights;
    std::string shown;
    bool bar;
  };
  // The plain list is 100 units wide: 25 cells, 23 inside its border.
  const Step steps[] = {
      {"no extent, no scrolling", 0, 2, "UnBalanced:     C:\\WORK", false},
      {"scrolled by two", 800, 2, "Balanced:     C:\\WORK\\R", true},
  };
  for (const Step& step : steps) {
    // Static so that the procedure below, which can capture nothing, can read it; it is assigned
    // anew for each step.
    static int extent;
    extent = step.extent;
    DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
      if (message == WM_INITDIALOG) {
        SendDlgItemMessage(dialog, kPlainList, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent),
                           0);
      }
      return ListsProc(dialog, message, wparam, lparam);
    };
    display.Tab();
    for (int i = 0; i < step.rights; ++i) display.PressKey(Key::kRight);
    display.Escape();  // the screen is painted before the wait for it
    DialogBox(kProgramInstance, "LISTS", kNoWindow, proc);
    const ControlView* list = PlainList(display.LastScreen());
    ASSERT_NE(list, nullptr) << step.name;
    ASSERT_EQ(list->lines.size(), 1u) << step.name;
    EXPECT_EQ(list->lines[0], step.shown) << step.name;
    EXPECT_EQ(list->horizontal_bar, step.bar) << step.name;
    EXPECT_TRUE(list->focused) << step.name;
  }
}

TEST_F(Controls, EditFieldsLimitFoldAndRefuseTyping) {
  // The texts are copied out on IDOK, before RecordingProc ends the dialog, and compared after
  // DialogBox has returned.
  static std::string name, code, fixed;
  DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
    if (message == WM_INITDIALOG) SetDlgItemText(dialog, kCodeEdit, "low");
    if (message == WM_COMMAND && wparam == IDOK) {
      name = TextOf(GetDlgItem(dialog, kNameEdit));
      code = TextOf(GetDlgItem(dialog, kCodeEdit));
      fixed = TextOf(GetDlgItem(dialog, kReadOnlyEdit));
    }
    return RecordingProc(dialog, message, wparam, lparam);
  };
  // 86 units are 22 cells: a field without auto-scroll takes 21 characters.
  display.Type("abcdefghijklmnopqrstuvwxyz");
  display.Tab();
  // End puts the caret behind "low", so the typed letters are added to the text instead of
  // replacing it.
  display.PressKey(Key::kEnd);
  display.Type("er-case.mrb");
  display.Tab();
  display.Type("x");
  display.PressKey(Key::kBackspace);
  display.Enter();
  DialogBox(kProgramInstance, "BASIC", kNoWindow, proc);
  EXPECT_EQ(name, "abcdefghijklmnopqrstu");
  EXPECT_EQ(code, "lowER-CASE.MRB");  // set text stays, typed letters fold
  EXPECT_EQ(fixed, "fixed");
  EXPECT_EQ(display.Beeps(), 5 + 2);  // five refused letters, two refused keys
}

TEST_F(Controls, TextComesBackWithinTheLimitAndFontsAreKeptPerControl) {
  DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
    if (message == WM_INITDIALOG) {
      SetDlgItemText(dialog, kNameEdit, "Balancing set");
      char buffer[5];
      // Five bytes hold four characters and the terminating zero; the returned count leaves the
      // zero out.
      EXPECT_EQ(GetDlgItemText(dialog, kNameEdit, buffer, sizeof buffer), 4);
      EXPECT_STREQ(buffer, "Bala");
      HFONT dialog_font = static_cast<HFONT>(SendDlgItemMessage(dialog, IDOK, WM_GETFONT, 0, 0));
      SendDlgItemMessage(dialog, kNameEdit, WM_SETFONT, GetStockObject(ANSI_VAR_FONT), 0);
      EXPECT_EQ(SendDlgItemMessage(dialog, kNameEdit, WM_GETFONT, 0, 0),
                GetStockObject(ANSI_VAR_FONT));
      EXPECT_EQ(SendDlgItemMessage(dialog, IDOK, WM_GETFONT, 0, 0), dialog_font);
      // Without this difference the expectation before it would prove nothing: the button would
      // show the same font even if setting the edit field's font had changed it as well.
      EXPECT_NE(dialog_font, GetStockObject(ANSI_VAR_FONT));
    }
    return RecordingProc(dialog, message, wparam, lparam);
  };
  display.Enter();
  EXPECT_EQ(DialogBox(kProgramInstance, "BASIC", kNoWindow, proc), IDOK);
}

TEST_F(Controls, ColoursComeFromTheDialogProcedure) {
  constexpr HBRUSH kBrush = 0x7777;
  // The question comes again at every paint, so windows can appear here many times. The test
  // therefore only looks for each control and does not count.
  static std::vector<HWND> asked;
  DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
    // The low word of lParam is the control's window and the high word its kind. The answer is a
    // brush and not a yes or no, with 0 for none, so it is returned directly and the message never
    // reaches RecordingProc.
    if (message == WM_CTLCOLOR) {
      asked.push_back(LOWORD(lparam));
      return HIWORD(lparam) == CTLCOLOR_BTN ? kBrush : 0;
    }
    return RecordingProc(dialog, message, wparam, lparam);
  };
  display.Enter();
  DialogBox(kProgramInstance, "BASIC", kNoWindow, proc);
  const WindowView& window = display.LastScreen().windows.back();
  // One label, three edit fields and three buttons. The exact count keeps the loop from passing on
  // a screen with controls missing.
  ASSERT_EQ(window.controls.size(), 7u);
  for (const ControlView& control : window.controls) {
    EXPECT_EQ(control.brush, control.kind == ControlKind::kPushButton ? kBrush : 0) << control.id;
    EXPECT_NE(std::find(asked.begin(), asked.end(), control.window), asked.end());
  }
}

TEST_F(Controls, StaticTextWrapsAtBlanksAndIsClippedToItsHeight) {
  // The lists stay empty, but ListsProc still needs a vector to go through.
  static const std::vector<std::string> no_lines;
  lines_to_add = &no_lines;
  check_at_ok = nullptr;
  display.Escape();
  DialogBox(kProgramInstance, "LISTS", kNoWindow, ListsProc);
  const ControlView* text = nullptr;
  for (const ControlView& control : display.LastScreen().windows.back().controls) {
    if (control.id == kWrappedText) text = &control;
  }
  // Stops the test here if the text was not drawn, since the next expectation dereferences the
  // pointer.
  ASSERT_NE(text, nullptr);
  // 40 x 16 units: 10 cells across, 2 rows.
  EXPECT_EQ(text->lines, (std::vector<std::string>{"one two", "three four"}));
}

}  // namespace
}  // namespace core_test
