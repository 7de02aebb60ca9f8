// The terminal display in a real terminal (tmux): the window system's dialogs drawn and used
// with keys and the mouse through the test driver, and the terminal given back on every way
// out.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/terminal/tmux_session.h"

namespace terminal_test {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

class TerminalDisplayTest : public WorkFolderTest {
 protected:
  TerminalDisplayTest() : WorkFolderTest("terminal") {
    std::filesystem::create_directories(work_ + "/xdg");
  }

  // The driver with `arguments`, its own home and log, in a terminal of `term` type.
  std::string Driver(const std::string& arguments, const std::string& environment = "") const {
    return "env XDG_DATA_HOME=" + Quoted(work_ + "/xdg") +
           " MIRRABEL_DRIVER_LOG=" + Quoted(work_ + "/log") + " " + environment + " " +
           Quoted(MIRRABEL_TERMINAL_DRIVER) + " " + arguments;
  }

  std::string Log() const { return ReadFile(work_ + "/log"); }
};

// Where the one thumb lies on a track of `length` cells from `head` in steps of `step`, in cells
// from the head; -1 when there is none or more than one, or a cell is neither thumb nor track.
int ThumbAt(const std::vector<std::string>& rows, Cell head, Cell step, int length) {
  int thumb = -1;
  for (int at = 0; at < length; ++at) {
    std::string cell = CellAt(rows, head.x + at * step.x, head.y + at * step.y);
    if (cell == "▮") {
      if (thumb >= 0) return -1;
      thumb = at;
    } else if (cell != "▒") {
      return -1;
    }
  }
  return thumb;
}

TEST_F(TerminalDisplayTest, MessageBoxShowsTextIconAndButtonsAndTakesYesByItsLetter) {
  TmuxSession tmux(Driver("message"), work_);
  ASSERT_TRUE(tmux.WaitFor("Copy the newer file?")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_THAT(screen, HasSubstr("The other one is older."));
  EXPECT_THAT(screen, HasSubstr(" Mirrabel "));
  EXPECT_THAT(screen, HasSubstr("(?)"));
  EXPECT_THAT(screen, ContainsRegex("< +Yes +>"));  // the first button is the default
  EXPECT_THAT(screen, ContainsRegex("\\[ +No +\\]"));
  tmux.Keys({"Escape"});  // nothing in a box that asks Yes or No
  tmux.Type("y");
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
  EXPECT_THAT(Log(), HasSubstr("answer 6"));
  EXPECT_TRUE(tmux.TerminalRestored());
  EXPECT_THAT(tmux.Screen(), Not(HasSubstr("Copy the newer file?")));
}

// Alt+B presses "&Balance Files", also as Esc and then the letter typed a moment later (a
// terminal without an Alt key); a lone Esc is still Esc, which cancels.
TEST_F(TerminalDisplayTest, MnemonicByAltLetterAndByEscThenTheLetter) {
  struct Case {
    const char* what;
    std::vector<std::string> first;
    std::vector<std::string> then;  // typed 60 ms after `first`; none: nothing more
    const char* result;
  };
  const Case cases[] = {
      {"Alt+B", {"M-b"}, {}, "result 1"},
      {"Esc, then B", {"Escape"}, {"b"}, "result 1"},
      {"Esc alone", {"Escape"}, {}, "result 2"},
  };
  for (const Case& row : cases) {
    std::filesystem::remove(work_ + "/log");
    TmuxSession tmux(Driver("dialog THISZENTO 3"), work_);
    ASSERT_TRUE(tmux.WaitFor("file0002.txt")) << row.what;
    tmux.Keys(row.first);
    if (!row.then.empty()) {
      std::this_thread::sleep_for(60ms);
      tmux.Keys(row.then);
    }
    ASSERT_EQ(tmux.ExitCode(), 0) << row.what << "\n" << tmux.Screen();
    EXPECT_THAT(Log(), HasSubstr(row.result)) << row.what;
  }
}

TEST_F(TerminalDisplayTest, MessageBoxNoByAltLetterAndBySpaceOnIt) {
  for (const std::vector<std::string>& keys :
       {std::vector<std::string>{"M-n"}, std::vector<std::string>{"Tab", "Space"}}) {
    std::filesystem::remove(work_ + "/log");
    TmuxSession tmux(Driver("message"), work_);
    ASSERT_TRUE(tmux.WaitFor("Yes"));
    tmux.Keys(keys);
    ASSERT_EQ(tmux.ExitCode(), 0) << keys[0] << "\n" << tmux.Screen();
    EXPECT_THAT(Log(), HasSubstr("answer 7")) << keys[0];
  }
}

TEST_F(TerminalDisplayTest, ListMovesWithArrowsPagesHomeAndEnd) {
  TmuxSession tmux(Driver("dialog THISZENTO 1000"), work_);
  ASSERT_TRUE(tmux.WaitFor("file0000.txt")) << tmux.Screen();
  EXPECT_THAT(tmux.Screen(), HasSubstr("Mirrabel - (DEFAULT SET)"));
  tmux.Keys({"End"});
  ASSERT_TRUE(tmux.WaitFor("file0999.txt")) << tmux.Screen();
  EXPECT_THAT(tmux.Screen(), Not(HasSubstr("file0000.txt")));
  tmux.Keys({"Home"});
  ASSERT_TRUE(tmux.WaitFor("file0000.txt")) << tmux.Screen();
  tmux.Keys({"PageDown", "PageDown"});
  ASSERT_TRUE(tmux.WaitForGone("file0000.txt")) << tmux.Screen();
  tmux.Keys({"Home", "Down"});
  ASSERT_TRUE(tmux.WaitFor("file0000.txt")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_EQ(tmux.ExitCode(), 0);
  // LBN_SELCHANGE (1) for every move of the selection.
  EXPECT_THAT(Log(), HasSubstr("command 101 1"));
  EXPECT_THAT(Log(), HasSubstr("result 2"));
}

// The list's scroll bars: each thumb starts at the head of its track, the vertical one goes to
// the foot of its track with the last row and back with the first, and the horizontal one moves
// right as the rows scroll sideways and back again.
TEST_F(TerminalDisplayTest, ScrollBarThumbsFollowTheListBothWays) {
  TmuxSession tmux(Driver("dialog THISZENTO 1000"), work_);
  ASSERT_TRUE(tmux.WaitFor("file0000.txt")) << tmux.Screen();
  std::vector<std::string> rows = Rows(tmux.Screen());
  Cell up = Find(tmux.Screen(), "↑");
  Cell left = Find(tmux.Screen(), "←");
  ASSERT_TRUE(up.x >= 0 && left.x >= 0) << tmux.Screen();
  int down_y = up.y + 1;
  while (down_y < static_cast<int>(rows.size()) && CellAt(rows, up.x, down_y) != "↓") ++down_y;
  int right_x = left.x + 1;
  while (right_x < 200 && CellAt(rows, right_x, left.y) != "→") ++right_x;
  ASSERT_LT(down_y - up.y, 20) << tmux.Screen();
  ASSERT_LT(right_x, 200) << tmux.Screen();
  // Where the thumb is along each track, in cells from its head; -1: not one thumb there.
  auto vertical = [&](const std::vector<std::string>& now) {
    return ThumbAt(now, {up.x, up.y + 1}, {0, 1}, down_y - up.y - 1);
  };
  auto horizontal = [&](const std::vector<std::string>& now) {
    return ThumbAt(now, {left.x + 1, left.y}, {1, 0}, right_x - left.x - 1);
  };
  // Whether the screen comes to show what `holds` looks for, within two seconds.
  auto settles = [&](auto holds) {
    for (int tries = 0; tries < 100; ++tries) {
      if (holds(Rows(tmux.Screen()))) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  };
  auto at = [](auto along, int expected) {
    return [=](const std::vector<std::string>& now) { return along(now) == expected; };
  };
  EXPECT_EQ(vertical(rows), 0) << tmux.Screen();
  EXPECT_EQ(horizontal(rows), 0) << tmux.Screen();
  tmux.Keys({"End"});
  EXPECT_TRUE(settles(at(vertical, down_y - up.y - 2))) << tmux.Screen();
  tmux.Keys({"Home"});
  EXPECT_TRUE(settles(at(vertical, 0))) << tmux.Screen();
  for (int column = 0; column < 40; ++column) tmux.Keys({"Right"});
  EXPECT_TRUE(settles([&](const std::vector<std::string>& now) { return horizontal(now) > 0; }))
      << tmux.Screen();
  EXPECT_EQ(vertical(Rows(tmux.Screen())), 0) << tmux.Screen();
  for (int column = 0; column < 40; ++column) tmux.Keys({"Left"});
  EXPECT_TRUE(settles(at(horizontal, 0))) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
}

TEST_F(TerminalDisplayTest, SystemMenuMinimisesToTheIconAndRestores) {
  TmuxSession tmux(Driver("dialog THISZENTO 3"), work_);
  ASSERT_TRUE(tmux.WaitFor("file0002.txt")) << tmux.Screen();
  tmux.Keys({"M-Space"});
  ASSERT_TRUE(tmux.WaitFor("Minimize")) << tmux.Screen();
  std::string menu = tmux.Screen();
  EXPECT_THAT(menu, HasSubstr("Restore"));
  EXPECT_THAT(menu, HasSubstr("Close"));
  EXPECT_THAT(menu, HasSubstr("Alt+F4"));
  tmux.Type("n");
  ASSERT_TRUE(tmux.WaitForGone("file0002.txt")) << tmux.Screen();
  std::string icon = tmux.Screen();
  EXPECT_THAT(icon, HasSubstr("__|__"));  // ICON_1, handed over from the resources
  EXPECT_THAT(icon, HasSubstr("\\/|\\/"));
  EXPECT_THAT(icon, HasSubstr(" _|_"));           // all three of its rows
  EXPECT_THAT(icon, HasSubstr("\nMirrabel - "));  // its title under it, at the bottom
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("file0002.txt")) << tmux.Screen();
  tmux.Keys({"M-F4"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
  EXPECT_THAT(Log(), HasSubstr("result 2"));
  EXPECT_TRUE(tmux.TerminalRestored());
}

// Terminals send Alt+F4 and other keys with modifiers as xterm does (ESC [ 1 ; 3 S) also where
// their terminal type does not list those keys. Alt+F4 still closes; a key the display does
// not know types nothing into the field that has the focus.
TEST_F(TerminalDisplayTest, KeysTheTerminalTypeDoesNotListTypeNothingAndAltF4StillCloses) {
  for (const char* environment : {"", "TERM=vt100"}) {
    SCOPED_TRACE(environment);
    std::filesystem::remove(work_ + "/log");
    TmuxSession tmux(Driver("dialog NEWSET", environment), work_);
    ASSERT_TRUE(tmux.WaitFor("New Balancing Set")) << tmux.Screen();
    tmux.Type("Ab");
    tmux.Keys({"C-Up", "M-F5", "M-Up", "C-Right"});
    tmux.Type("c");
    ASSERT_TRUE(tmux.WaitFor("Abc_")) << tmux.Screen();
    tmux.Keys({"M-F4"});
    ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
    EXPECT_THAT(Log(), HasSubstr("result 2"));
  }
}

// How a cell is drawn, read from capture-pane -e: its video attributes and colours (-1: the
// terminal's own).
struct Look {
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  int foreground = -1;
  int background = -1;
  bool operator==(const Look&) const = default;
};

void Apply(Look& look, const std::string& parameters) {
  std::istringstream list(parameters);
  std::string item;
  bool any = false;
  while (std::getline(list, item, ';')) {
    any = true;
    int code = item.empty() ? 0 : std::stoi(item);
    if (code == 0) look = Look();
    if (code == 1) look.bold = true;
    if (code == 4) look.underline = true;
    if (code == 7) look.reverse = true;
    if (code == 22) look.bold = false;
    if (code == 24) look.underline = false;
    if (code == 27) look.reverse = false;
    if (code >= 30 && code <= 37) look.foreground = code - 30;
    if (code == 39) look.foreground = -1;
    if (code >= 40 && code <= 47) look.background = code - 40;
    if (code == 49) look.background = -1;
  }
  if (!any) look = Look();
}

// The look of the first letter of `text` where it first shows on the screen (capture-pane -e);
// std::nullopt when it does not show.
std::optional<Look> LookOf(const std::string& escaped, const std::string& text) {
  std::string shown;
  std::vector<Look> looks;
  Look look;
  for (std::size_t at = 0; at < escaped.size(); ++at) {
    if (escaped[at] == '\x1b' && at + 1 < escaped.size() && escaped[at + 1] == '[') {
      std::size_t end = escaped.find_first_of("ABCDEFGHJKSTfmhl", at + 2);
      if (end == std::string::npos) break;
      if (escaped[end] == 'm') Apply(look, escaped.substr(at + 2, end - at - 2));
      at = end;
      continue;
    }
    if (escaped[at] == '\n') look = Look();  // every row starts afresh
    shown += escaped[at];
    looks.push_back(look);
  }
  std::size_t found = shown.find(text);
  if (found == std::string::npos) return std::nullopt;
  return looks[found];
}

// The set description dialog reads cleanly: both group titles whole, the two group boxes
// sharing a row as one line with tees, the empty fields shown, and the note under the
// balancing file in the box with all its words and no line running through it.
TEST_F(TerminalDisplayTest, NewSetDialogShowsFieldsGroupTitlesAndTheWholeNote) {
  TmuxSession tmux(Driver("dialog NEWSET"), work_);
  ASSERT_TRUE(tmux.WaitFor("New Balancing Set")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_THAT(screen, HasSubstr("┌Description of file set┐")) << screen;
  EXPECT_THAT(screen, HasSubstr("├ Balancing File ───────┤")) << screen;
  // Both fields are empty and still show, each as one row of the box's width.
  int fields = 0;
  for (const std::string& row : Rows(screen)) {
    if (row.find("│ │______________________ │") != std::string::npos) ++fields;
  }
  EXPECT_EQ(fields, 2) << screen;
  EXPECT_THAT(screen, HasSubstr("│ │A suitable file will   │")) << screen;
  EXPECT_THAT(screen, HasSubstr("│ │be created if you do   │")) << screen;
  EXPECT_THAT(screen, HasSubstr("│ │not specify a name.    │")) << screen;
  // The Balancing File box gives its last row to the note: no bottom line under it either.
  std::vector<std::string> rows = Rows(screen);
  Cell note = Find(screen, "not specify a name.");
  ASSERT_GE(note.y, 0);
  ASSERT_LT(note.y + 1, static_cast<int>(rows.size()));
  EXPECT_THAT(rows[static_cast<std::size_t>(note.y + 1)], Not(HasSubstr("└"))) << screen;
  tmux.Keys({"Escape"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
}

TEST_F(TerminalDisplayTest, RenameNoteKeepsOffTheGroupBoxSides) {
  TmuxSession tmux(Driver("dialog RENAME"), work_);
  ASSERT_TRUE(tmux.WaitFor("Rename Balancing Set")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_THAT(screen, HasSubstr("│ │You may not modify this│")) << screen;
  EXPECT_THAT(screen, HasSubstr("│ │        field.         │")) << screen;
  // The read-only field shows no room to type in; the description field does.
  EXPECT_EQ(std::ranges::count(screen, '_'), 22) << screen;
  tmux.Keys({"Escape"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
}

// The main window's frame round its whole inside and the window's own frame are one border,
// and the rule over the buttons joins it and the list with tees: in UTF-8 line characters, in
// the terminal's own line drawing (the POSIX locale, which can write nothing but ASCII; tmux
// gives its cells as the letters that select them, between SO and SI), and in ASCII where the
// terminal has no line drawing.
TEST_F(TerminalDisplayTest, MainWindowHasOneBorderAndItsRuleJoinsIt) {
  struct Case {
    const char* environment;
    const char* side;  // the frame's side, left of the heading
    const char* rule_start;
    const char* rule_end;
    const char* doubled[3];
    bool terminal_line_drawing;
  };
  const Case cases[] = {
      {"", "│", "├─┴", "┴─┤", {"││", "│┌", "┐│"}, false},
      {"LANG=C LC_ALL=C", "x", "tqv", "vqu", {"xx", "xl", "kx"}, true},
      {"TERM=mach LANG=C LC_ALL=C", "|", "+-+", "+-+", {"||", "|+", "+|"}, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.environment);
    TmuxSession tmux(Driver("dialog THISZENTO 3", row.environment), work_);
    ASSERT_TRUE(tmux.WaitFor("file0002.txt")) << tmux.Screen();
    std::string screen = tmux.Screen();
    for (const char* doubled : row.doubled) {
      EXPECT_THAT(screen, Not(HasSubstr(doubled))) << screen;
    }
    std::vector<std::string> rows = Rows(screen);
    Cell top = Find(screen, "Mirrabel - (DEFAULT SET)");
    ASSERT_GE(top.y, 0) << screen;
    // The first row inside the frame is the heading, one blank in from the frame.
    EXPECT_EQ(rows[static_cast<std::size_t>(top.y + 1)].rfind(
                  std::string(row.side) + " Files to balance", 0),
              0u)
        << screen;
    // Rows: the title, the heading, the list's top line, nine rows of it, then the rule.
    const std::string& rule = rows[static_cast<std::size_t>(top.y + 12)];
    EXPECT_EQ(rule.rfind(row.rule_start, 0), 0u) << screen;
    EXPECT_TRUE(rule.ends_with(row.rule_end)) << screen;
    EXPECT_THAT(rows[static_cast<std::size_t>(top.y + 13)], HasSubstr("Balance Files"));
    if (row.terminal_line_drawing) {
      std::string escaped = tmux.Screen(true);
      EXPECT_THAT(escaped, HasSubstr("\x0e" + std::string(row.side) + "\x0f Files to balance"))
          << escaped;
      EXPECT_TRUE(std::ranges::none_of(escaped, [](char c) { return (c & 0x80) != 0; }))
          << "no UTF-8 in the POSIX locale\n"
          << escaped;
    }
    tmux.Keys({"Escape"});
    ASSERT_EQ(tmux.ExitCode(), 0);
  }
}

// `text` as a regular expression that matches it alone.
std::string Literal(const std::string& text) {
  std::string pattern;
  for (char c : text) {
    if (std::string_view(".[]()*+?{}|^$\\").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// Every push button of every dialog reads as a button at the width its template gives it: its
// text between [ and ], or < and > for the one Enter presses, also where the text fills the
// whole face ("Balance Files", "About the author").
TEST_F(TerminalDisplayTest, EveryButtonOfEveryTemplateShowsItsMarks) {
  struct Case {
    const char* scene;
    const char* shown;  // on the screen once it is drawn
    std::vector<std::string> buttons;
  };
  const Case kTestCase[] = {
      {"dialog THISZENTO",
       "Files to balance",
       {"New Link >>", "Remove link", "Balance Files", "Exit"}},
      {"dialog SELECTOR_BOOT",
       "Select balancing set",
       {"OK", "Quit Now", "Help", "New...", "Rename", "Delete"}},
      {"dialog SELECTOR_INPROG",
       "Select balancing set",
       {"OK", "Cancel", "Help", "New...", "Rename", "Delete"}},
      {"dialog NEWSET", "Balancing File", {"OK", "Cancel", "Help"}},
      {"dialog RENAME", "Balancing File", {"OK", "Cancel", "Help"}},
      {"dialog ABOUT", "Mirrabel for Windows", {"Ok", "About the author"}},
      {"dialog ABOUTME", "The Mirrabel team", {"Ok"}},
      {"message", "Copy the newer file?", {"Yes", "No"}},
      {"file", "File name:", {"OK", "Cancel"}},
  };
  for (const Case& row : kTestCase) {
    TmuxSession tmux(Driver(row.scene), work_);
    ASSERT_TRUE(tmux.WaitFor(row.shown)) << row.scene << "\n" << tmux.Screen();
    std::string screen = tmux.Screen();
    for (const std::string& button : row.buttons) {
      EXPECT_THAT(screen, ContainsRegex("(\\[ *" + Literal(button) + " *\\])|(< *" +
                                        Literal(button) + " *>)"))
          << row.scene << ": " << button << "\n"
          << screen;
    }
    tmux.Keys({row.buttons.front() == "Yes" ? "n" : "Escape"});  // Esc means nothing to Yes/No
    ASSERT_EQ(tmux.ExitCode(), 0) << row.scene << "\n" << tmux.Screen();
  }
}

// The button Enter presses stands out beside its marks: in a colour of its own, bold without
// colours; the focused button has the focus colour (reverse video), and a button that is
// neither looks like the others.
TEST_F(TerminalDisplayTest, DefaultAndFocusedButtonsStandOutBesideTheirMarks) {
  for (bool monochrome : {false, true}) {
    const char* what = monochrome ? "vt100" : "colours";
    TmuxSession tmux(Driver("dialog THISZENTO 3", monochrome ? "TERM=vt100" : ""), work_);
    ASSERT_TRUE(tmux.WaitFor("file0002.txt")) << what;
    // The list has the focus: Balance Files is the default button.
    std::string escaped = tmux.Screen(true);
    std::optional<Look> other = LookOf(escaped, "emove link");
    std::optional<Look> default_button = LookOf(escaped, "alance Files");
    ASSERT_TRUE(other && default_button) << what << "\n" << tmux.Screen();
    EXPECT_FALSE(other->bold) << what;
    EXPECT_TRUE(default_button->bold) << what;
    EXPECT_FALSE(default_button->reverse) << what;
    if (!monochrome) {
      EXPECT_NE(default_button->foreground, other->foreground) << what;
      EXPECT_EQ(default_button->background, other->background) << what;
    }
    // Three tabs from the list: New Link, Remove link, Balance Files.
    // The screen may be looked at between the tabs, when New Link or Remove link is the
    // default and Balance Files looks like the others: it is looked at until it has the focus's
    // look, as long as WaitFor waits (a sanitized build on a loaded machine may take seconds).
    tmux.Keys({"Tab", "Tab", "Tab"});
    constexpr int kTries = 250;
    auto has_focus = [&](const Look& look) {
      return look.bold &&
             (monochrome ? look.reverse : look.background != default_button->background);
    };
    Look focused;
    for (int tries = 0; tries < kTries && !has_focus(focused); ++tries) {
      std::optional<Look> now = LookOf(tmux.Screen(true), "alance Files");
      if (now) focused = *now;
      if (!has_focus(focused)) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(focused.bold) << what;
    if (monochrome) {
      EXPECT_TRUE(focused.reverse) << what;
    } else {
      EXPECT_NE(focused.background, default_button->background) << what;
    }
    // On Exit the focus and Enter leave Balance Files, which then looks like the others.
    tmux.Keys({"Tab"});
    bool plain = false;
    for (int tries = 0; tries < kTries && !plain; ++tries) {
      std::string now = tmux.Screen(true);
      plain = LookOf(now, "alance Files") == LookOf(now, "emove link");
      if (!plain) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(plain) << what;
    tmux.Keys({"Escape"});
    ASSERT_EQ(tmux.ExitCode(), 0) << what;
  }
}

// ---- Names on the screen ----

// "日本" (two columns a character) and a carriage return in names of the file dialog's list, in
// the message that refuses a typed name and in the field it was typed in: the frames stay
// whole, the text ends where its columns do.
TEST_F(TerminalDisplayTest, FileDialogAndItsMessageMeasureNamesInColumns) {
  const std::string japan = "\xE6\x97\xA5\xE6\x9C\xAC";
  std::string folder = work_ + "/names";
  std::filesystem::create_directories(folder);
  // Longer than the list is wide, with an odd number of columns before its cut.
  std::string long_name = "x";
  for (int i = 0; i < 14; ++i) long_name += japan;
  for (const std::string& name :
       {std::string("a\rb.txt"), japan + ".txt", std::string("plain.txt"), long_name}) {
    std::ofstream(folder + "/" + name) << "x";
  }
  TmuxSession tmux(Driver("file"), work_);
  ASSERT_TRUE(tmux.WaitFor("File name:")) << tmux.Screen();
  tmux.Type(DosPath(folder));
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("plain.txt")) << tmux.Screen();
  std::vector<std::string> rows = Rows(tmux.Screen());
  int top = Find(tmux.Screen(), "Source File").y;
  int bottom = top;
  while (bottom + 1 < static_cast<int>(rows.size()) &&
         !rows[static_cast<std::size_t>(bottom + 1)].empty()) {
    ++bottom;
  }
  EXPECT_THAT(tmux.Screen(), HasSubstr("a\\rb.txt")) << tmux.Screen();
  EXPECT_THAT(tmux.Screen(), HasSubstr(japan + ".txt")) << tmux.Screen();
  EXPECT_GT(bottom - top, 10) << tmux.Screen();
  EXPECT_TRUE(RightSideStraight(rows, top, bottom)) << tmux.Screen();
  // The list's scroll bar stands on the same column beside a wide name and a plain one.
  Cell plain = Find(tmux.Screen(), "plain.txt");
  Cell wide = Find(tmux.Screen(), japan + ".txt");
  Cell cut = Find(tmux.Screen(), "x" + japan);
  ASSERT_TRUE(plain.x >= 0 && wide.x >= 0 && cut.x >= 0) << tmux.Screen();
  for (int y : {plain.y, wide.y, cut.y}) {
    EXPECT_THAT(CellAt(rows, plain.x + 24, y), ::testing::AnyOf("↑", "▮", "▒", "↓"))
        << y << "\n"
        << tmux.Screen();
  }
  // x and eleven wide characters take 23 columns: the twelfth, cut by the edge, is a blank.
  EXPECT_EQ(CellAt(rows, plain.x + 23, cut.y), " ") << tmux.Screen();

  std::string typed = "nothere" + japan + ".txt";  // 15 columns in a field of 26
  tmux.Type(typed);
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("File not found.")) << tmux.Screen();
  std::string screen = tmux.Screen();
  rows = Rows(screen);
  EXPECT_TRUE(RightSideStraight(rows, top, bottom)) << screen;
  Cell named = Find(screen, typed);
  Cell found = Find(screen, "File not found.");
  ASSERT_GE(named.x, 0) << screen;
  EXPECT_EQ(found.x, named.x) << screen;
  // The box's own right side, found from its top corner, runs straight past the name.
  int box_top = named.y - 2;
  int right = RowCells(rows[static_cast<std::size_t>(box_top)]) - 2;
  EXPECT_EQ(CellAt(rows, right, box_top), "\xE2\x94\x90") << screen;  // ┐
  for (int y = box_top + 1; y <= found.y + 3; ++y) {
    EXPECT_EQ(CellAt(rows, right, y), "\xE2\x94\x82") << y << "\n" << screen;  // │
  }
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForGone("File not found.")) << tmux.Screen();
  screen = tmux.Screen();
  Cell field = Find(screen, typed);
  ASSERT_GE(field.x, 0) << screen;
  std::string row = Rows(screen)[static_cast<std::size_t>(field.y)];
  std::size_t after = row.find(typed) + typed.size();
  EXPECT_EQ(row.substr(after, 12), std::string(11, '_') + " ") << screen;
  tmux.Keys({"Escape"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
}

// A message box wraps a long line of wide characters between characters and shows a
// control character as ^ and its letter; its frame stays whole.
TEST_F(TerminalDisplayTest, MessageBoxWrapsWideCharactersAndShowsControlsEscaped) {
  const std::string japan = "\xE6\x97\xA5\xE6\x9C\xAC";
  std::string text =
      "Copy a\x7F"
      "b?";
  for (int i = 0; i < 20; ++i) text += japan;
  TmuxSession tmux(Driver("message " + Quoted(text)), work_);
  ASSERT_TRUE(tmux.WaitFor("a^?b?")) << tmux.Screen();
  std::string screen = tmux.Screen();
  std::vector<std::string> rows = Rows(screen);
  int top = Find(screen, " Mirrabel ").y;
  int bottom = Find(screen, "Yes").y + 2;
  EXPECT_TRUE(RightSideStraight(rows, top, bottom)) << screen;
  // 80 columns of wide characters in rows of at most 60: two rows, no character lost.
  int wide_rows = 0;
  std::size_t characters = 0;
  for (const std::string& row : rows) {
    // Both characters begin with the byte E6, which nothing else on the screen has.
    characters += static_cast<std::size_t>(std::ranges::count(row, '\xE6'));
    if (row.find(japan) != std::string::npos) ++wide_rows;
  }
  EXPECT_EQ(wide_rows, 2) << screen;
  EXPECT_EQ(characters, 40u) << screen;
  tmux.Keys({"n"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
}

// Typed into a field, a wide character takes two of its columns, and the field takes no more
// than its width allows: 22 columns, so ten of them and the caret.
TEST_F(TerminalDisplayTest, WideCharactersTypedIntoAFieldTakeTwoColumnsEach) {
  TmuxSession tmux(Driver("dialog NEWSET"), work_);
  ASSERT_TRUE(tmux.WaitFor("Balancing File")) << tmux.Screen();
  for (int i = 0; i < 12; ++i) tmux.Type("\xE6\x97\xA5");
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "\xE6\x97\xA5";
  ASSERT_TRUE(tmux.WaitFor(ten + "__ ")) << tmux.Screen();
  EXPECT_THAT(tmux.Screen(), Not(HasSubstr(ten + "\xE6\x97\xA5"))) << tmux.Screen();
  tmux.Keys({"BSpace", "BSpace"});  // a whole character each
  std::string eight = ten.substr(0, 8 * 3);
  ASSERT_TRUE(tmux.WaitFor(eight + "______ ")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
}

TEST_F(TerminalDisplayTest, MouseClicksButtonsAndDoubleClicksRows) {
  {
    TmuxSession tmux(Driver("message"), work_);
    ASSERT_TRUE(tmux.WaitFor("No ")) << tmux.Screen();
    Cell no = Find(tmux.Screen(), "No ");
    ASSERT_GE(no.x, 0) << tmux.Screen();
    tmux.Click(no.x, no.y);
    ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
    EXPECT_THAT(Log(), HasSubstr("answer 7"));
  }
  TmuxSession tmux(Driver("dialog THISZENTO 3"), work_);
  ASSERT_TRUE(tmux.WaitFor("file0001.txt")) << tmux.Screen();
  Cell row = Find(tmux.Screen(), "file0001.txt");
  tmux.DoubleClick(row.x, row.y);
  tmux.Keys({"Escape"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
  // LBN_SELCHANGE (1) for the first click, LBN_DBLCLK (2) for the second.
  EXPECT_THAT(Log(), HasSubstr("command 101 1\ncommand 101 2\n"));
  EXPECT_THAT(Log(), Not(HasSubstr("command 101 2\ncommand 101 2")));
}

// Clicks a moment apart, as a hand makes them.
void QuickClicks(TmuxSession& tmux, const std::vector<Cell>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(60ms);
    tmux.Click(cells[i].x, cells[i].y);
  }
}

// Only a second click on the same cell soon after the first makes a double click: a quick click
// on another row selects that row, and a third click on the same row starts afresh.
TEST_F(TerminalDisplayTest, QuickClicksOnTwoRowsAreTwoClicksAndAThirdIsNoSecondDoubleClick) {
  struct Case {
    const char* what;
    std::vector<const char*> rows;  // clicked in turn
    const char* log;                // the list's notifications, in order
  };
  // Every click selects (LBN_SELCHANGE, 1); the second of a double click then sends
  // LBN_DBLCLK (2).
  const Case kCases[] = {
      {"two rows", {"file0000.txt", "file0001.txt"}, "open\ncommand 101 1\ncommand 101 1\n"},
      {"three clicks on one row",
       {"file0001.txt", "file0001.txt", "file0001.txt"},
       "open\ncommand 101 1\ncommand 101 1\ncommand 101 2\ncommand 101 1\n"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove(work_ + "/log");
    TmuxSession tmux(Driver("dialog THISZENTO 3"), work_);
    ASSERT_TRUE(tmux.WaitFor("file0002.txt")) << tmux.Screen();
    std::vector<Cell> cells;
    for (const char* text : row.rows) cells.push_back(Find(tmux.Screen(), text));
    QuickClicks(tmux, cells);
    tmux.Keys({"Escape"});
    ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
    EXPECT_EQ(Log(), std::string(row.log) + "command 2 0\nresult 2\n");
  }
}

// Shift+Tab as the terminal sends it goes back through the tab stops: from the list round to
// Exit, then Balance Files and Remove link (the icon between them takes no focus); Enter
// presses the button it reached.
TEST_F(TerminalDisplayTest, ShiftTabMovesTheFocusBack) {
  TmuxSession tmux(Driver("dialog THISZENTO 3"), work_);
  ASSERT_TRUE(tmux.WaitFor("file0002.txt")) << tmux.Screen();
  tmux.Keys({"BTab", "BTab", "BTab", "Enter", "Escape"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
  EXPECT_EQ(Log(), "open\ncommand 103 0\ncommand 2 0\nresult 2\n");
}

// Help opens in the middle of the screen over the dialog that asked. From the index one key
// reaches the first topic, past the text above it, and Enter opens it; in the topic Tab goes to
// its "see" link; Backspace and Alt+Left come back. Esc closes help, and the dialog is usable.
TEST_F(TerminalDisplayTest, HelpGoesFromLinkToLinkAndBackThenEscAndTheDialogStaysUsable) {
  for (const char* first_key : {"Tab", "Down"}) {
    std::filesystem::remove(work_ + "/log");
    TmuxSession tmux(Driver("help"), work_);
    ASSERT_TRUE(tmux.WaitFor("Mirrabel Help")) << tmux.Screen();
    ASSERT_TRUE(tmux.WaitFor("Topics:")) << tmux.Screen();
    // 68 x 19 on 80 x 25: its top-left corner at (6, 3).
    EXPECT_EQ(CellAt(Rows(tmux.Screen()), 6, 3), "=") << tmux.Screen();
    EXPECT_EQ(Find(tmux.Screen(), "Mirrabel Help").y, 3) << tmux.Screen();
    // The help text's list lies against the window's left edge: its border there is the
    // window's frame, which its top line joins with a tee.
    EXPECT_EQ(CellAt(Rows(tmux.Screen()), 6, 4), "├") << tmux.Screen();
    tmux.Keys({first_key});
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("The main window lists the links")) << first_key << "\n"
                                                                 << tmux.Screen();
    tmux.Keys({"BSpace"});
    ASSERT_TRUE(tmux.WaitFor("Topics:")) << first_key << "\n" << tmux.Screen();
    tmux.Keys({"Enter"});  // the cursor is back on the topic it came from
    ASSERT_TRUE(tmux.WaitFor("The main window lists the links")) << first_key << "\n"
                                                                 << tmux.Screen();
    tmux.Keys({"Tab", "Tab", "Enter"});  // past "Conflicts and ...", to (see "Adding links")
    ASSERT_TRUE(tmux.WaitFor("A link is a pair of files")) << first_key << "\n" << tmux.Screen();
    tmux.Keys({"M-Left"});  // back to the topic, scrolled to the link it was left from
    ASSERT_TRUE(tmux.WaitFor("add a link to the set (see \"Adding links\")")) << first_key << "\n"
                                                                              << tmux.Screen();
    tmux.Keys({"Escape"});
    ASSERT_TRUE(tmux.WaitForGone("add a link to the set (see")) << tmux.Screen();
    EXPECT_THAT(tmux.Screen(), HasSubstr("Because you can"));
    tmux.Keys({"Enter"});
    ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
    EXPECT_THAT(Log(), HasSubstr("result 1"));
  }
}

// F1 is the Help of the dialog: its Help button (the set selector, the set description dialog),
// which opens the topic about sets there.
TEST_F(TerminalDisplayTest, F1PressesTheDialogsHelpButton) {
  for (const char* scene :
       {"dialog SELECTOR_BOOT", "dialog SELECTOR_INPROG", "dialog NEWSET", "dialog RENAME"}) {
    TmuxSession tmux(Driver(scene), work_);
    ASSERT_TRUE(tmux.WaitFor("Help")) << scene << "\n" << tmux.Screen();
    tmux.Keys({"F1"});
    ASSERT_TRUE(tmux.WaitFor("Balancing sets")) << scene << "\n" << tmux.Screen();
    ASSERT_TRUE(tmux.WaitFor("A balancing set is")) << scene << "\n" << tmux.Screen();
    tmux.Keys({"Escape"});
    ASSERT_TRUE(tmux.WaitForGone("A balancing set is")) << scene << "\n" << tmux.Screen();
    tmux.Keys({"Escape"});
    ASSERT_EQ(tmux.ExitCode(), 0) << scene << "\n" << tmux.Screen();
  }
}

TEST_F(TerminalDisplayTest, FileDialogRefusesAMissingNameAndTakesATypedOne) {
  std::filesystem::create_directories(work_ + "/papers");
  std::ofstream(work_ + "/papers/letter.txt") << "dear";
  std::string folder = DosPath(work_ + "/papers");
  TmuxSession tmux(Driver("file"), work_);
  ASSERT_TRUE(tmux.WaitFor("Source File")) << tmux.Screen();
  // The empty name field shows under its label.
  Cell label = Find(tmux.Screen(), "File name:");
  ASSERT_GE(label.y, 0) << tmux.Screen();
  EXPECT_EQ(Find(tmux.Screen(), "__________").y, label.y + 1) << tmux.Screen();
  tmux.Type(folder + "\\nothing.txt");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("File not found.")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForGone("File not found.")) << tmux.Screen();
  tmux.Type(folder);
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("letter.txt")) << tmux.Screen();
  tmux.Type("letter.txt");
  tmux.Keys({"Enter"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
  EXPECT_THAT(Log(), HasSubstr("chosen " + folder + "\\letter.txt"));
}

// Esc with the terminal resized at once after it is still Esc, not Alt with the resize.
TEST_F(TerminalDisplayTest, EscJustBeforeAResizeIsStillEsc) {
  TmuxSession tmux(Driver("dialog THISZENTO"), work_);
  ASSERT_TRUE(tmux.WaitFor("Files to balance")) << tmux.Screen();
  tmux.Keys({"Escape"});
  tmux.Resize({70, 22});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
  EXPECT_THAT(Log(), HasSubstr("result 2"));
}

TEST_F(TerminalDisplayTest, TooSmallATerminalKeepsTheDialogUsable) {
  TmuxSession tmux(Driver("dialog ABOUTME"), work_, {40, 12});
  ASSERT_TRUE(tmux.WaitFor("Mirrabel is made")) << tmux.Screen();
  tmux.Resize({30, 8});
  tmux.Resize({100, 40});
  ASSERT_TRUE(tmux.WaitFor("The Mirrabel team")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
  EXPECT_THAT(Log(), HasSubstr("result 1"));
}

// A terminal without colours shows the focus and the title in reverse video; one without line
// drawing (TERM=mach) draws the frames with ASCII characters.
TEST_F(TerminalDisplayTest, PlainTerminalsShowFocusAndFramesWithoutColoursOrLineDrawing) {
  for (const char* term : {"vt100", "mach"}) {
    std::filesystem::remove(work_ + "/log");
    TmuxSession tmux(Driver("message", std::string("TERM=") + term + " LANG=C LC_ALL=C"), work_);
    ASSERT_TRUE(tmux.WaitFor("Copy the newer file?")) << term << "\n" << tmux.Screen();
    std::string screen = tmux.Screen(true);
    // No colour is set, only video attributes.
    EXPECT_THAT(screen, Not(ContainsRegex("\x1b\\[([0-9]+;)*[34][0-7](;[0-9]+)*m"))) << term;
    EXPECT_THAT(screen, HasSubstr("\x1b[7m")) << term;  // the focused button, the title bar
    if (std::string(term) == "mach") {
      EXPECT_THAT(tmux.Screen(), ContainsRegex("\\+-{30,}\\+")) << tmux.Screen();
      EXPECT_THAT(tmux.Screen(), HasSubstr("|  (?)  Copy the newer file?")) << tmux.Screen();
    }
    tmux.Keys({"Enter"});
    ASSERT_EQ(tmux.ExitCode(), 0) << term;
    EXPECT_THAT(Log(), HasSubstr("answer 6")) << term;
    EXPECT_TRUE(tmux.TerminalRestored()) << term;
  }
}

TEST_F(TerminalDisplayTest, TerminalComesBackOnEveryWayOut) {
  struct Case {
    const char* what;
    const char* scene;
    const char* shown;  // on the screen before the end
    int signal;         // sent to the program, else the keys are typed
    std::vector<std::string> keys;
    int code;
  };
  const Case cases[] = {
      {"SIGTERM", "abort ABOUT", "Because you can", SIGTERM, {}, 128 + SIGTERM},
      {"SIGHUP", "abort ABOUT", "Because you can", SIGHUP, {}, 128 + SIGHUP},
      {"Ctrl+C", "abort ABOUT", "Because you can", 0, {"C-c"}, 128 + SIGINT},
      {"Ctrl+\\", "abort ABOUT", "Because you can", 0, {"C-\\"}, 128 + SIGQUIT},
      {"a crash", "abort ABOUT", "Because you can", 0, {"Enter"}, 128 + SIGABRT},
      {"the runtime error box", "runtime", "Runtime error 101 at ", 0, {"Enter"}, 101},
  };
  for (const Case& row : cases) {
    TmuxSession tmux(Driver(row.scene), work_);
    ASSERT_TRUE(tmux.WaitFor(row.shown)) << row.what << "\n" << tmux.Screen();
    if (row.signal != 0) {
      kill(tmux.CommandPid(), row.signal);
    } else {
      tmux.Keys(row.keys);
    }
    ASSERT_EQ(tmux.ExitCode(), row.code) << row.what << "\n" << tmux.Screen();
    EXPECT_TRUE(tmux.TerminalRestored()) << row.what;
    EXPECT_THAT(tmux.Screen(), Not(HasSubstr(row.shown))) << row.what;
  }
}

// A terminal type the system does not know, and one that cannot move its cursor (the "dumb"
// terminal of an editor's shell), on which the dialogs would come out as one garbled line.
TEST_F(TerminalDisplayTest, AnUnusableTerminalTypeIsRefusedWithAMessage) {
  const struct {
    const char* term;
    const char* message;
  } cases[] = {
      {"TERM=no-such-terminal", "the terminal type \"no-such-terminal\" is not known"},
      {"TERM=dumb", "the terminal type \"dumb\" cannot move its cursor"},
  };
  for (const auto& row : cases) {
    TmuxSession tmux(Driver("message", row.term), work_);
    ASSERT_EQ(tmux.ExitCode(), 1) << row.term << "\n" << tmux.Screen();
    EXPECT_THAT(tmux.Screen(), HasSubstr(row.message)) << row.term;
    EXPECT_THAT(tmux.Screen(), Not(HasSubstr("Copy the newer file?"))) << row.term;
    EXPECT_TRUE(tmux.TerminalRestored()) << row.term;
  }
}

// Without TERM, or with it empty, the program says so rather than naming an empty type.
TEST_F(TerminalDisplayTest, WithoutTermTheMessageSaysTermIsNotSet) {
  for (const std::string& command :
       {"env -u TERM " + Driver("message"), Driver("message", "TERM=")}) {
    TmuxSession tmux(command, work_);
    ASSERT_EQ(tmux.ExitCode(), 1) << command << "\n" << tmux.Screen();
    EXPECT_THAT(tmux.Screen(), HasSubstr("terminal_driver: TERM is not set")) << tmux.Screen();
    EXPECT_THAT(tmux.Screen(), Not(HasSubstr("the terminal type"))) << tmux.Screen();
    EXPECT_TRUE(tmux.TerminalRestored()) << command;
  }
}

// NO_COLOR set to anything draws as on a terminal without colours: video attributes only, the
// focus and the title in reverse video. Set empty, it asks for nothing.
TEST_F(TerminalDisplayTest, NoColorDrawsWithoutColours) {
  const std::string colour = "\x1b\\[([0-9]+;)*[34][0-7](;[0-9]+)*m";
  for (const char* setting : {"NO_COLOR=1", "NO_COLOR="}) {
    bool plain = std::string(setting) == "NO_COLOR=1";
    TmuxSession tmux(Driver("message", setting), work_);
    ASSERT_TRUE(tmux.WaitFor("Copy the newer file?")) << setting << "\n" << tmux.Screen();
    std::string screen = tmux.Screen(true);
    if (plain) {
      EXPECT_THAT(screen, Not(ContainsRegex(colour))) << setting;
      EXPECT_THAT(screen, HasSubstr("\x1b[7m")) << setting;
    } else {
      EXPECT_THAT(screen, ContainsRegex(colour)) << setting;
    }
    tmux.Type("y");
    ASSERT_EQ(tmux.ExitCode(), 0) << setting;
  }
}

TEST_F(TerminalDisplayTest, NotATerminalIsRefusedWithAMessage) {
  std::string command = Driver("message") + " < /dev/null > " + Quoted(work_ + "/out") + " 2> " +
                        Quoted(work_ + "/err");
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_THAT(ReadFile(work_ + "/err"), HasSubstr("must be a terminal"));
}

}  // namespace
}  // namespace terminal_test
