// The terminal display in a real terminal (tmux): the window system's dialogs drawn and used
// with keys and the mouse through the test driver, and the terminal given back on every way
// out.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/terminal/tmux_session.h"

namespace terminal_test {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

class TerminalDisplayTest : public ::testing::Test {
 protected:
  TerminalDisplayTest() {
    char pattern[] = "/tmp/mirrabel-terminal-XXXXXX";
    work_ = mkdtemp(pattern);
    std::filesystem::create_directories(work_ + "/xdg");
  }
  ~TerminalDisplayTest() override { std::filesystem::remove_all(work_); }

  // The driver with `arguments`, its own home and log, in a terminal of `term` type.
  std::string Driver(const std::string& arguments, const std::string& environment = "") const {
    return "env XDG_DATA_HOME=" + Quoted(work_ + "/xdg") +
           " MIRRABEL_DRIVER_LOG=" + Quoted(work_ + "/log") + " " + environment + " " +
           Quoted(MIRRABEL_TERMINAL_DRIVER) + " " + arguments;
  }

  std::string Log() const {
    std::ifstream file(work_ + "/log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::string work_;
};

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
    std::filesystem::remove(work_ + "/main.code");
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
    std::filesystem::remove(work_ + "/main.code");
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

// The cell of the first place `text` shows on the screen; x is -1 when it does not.
struct Cell {
  int x = -1;
  int y = -1;
};
Cell Find(const std::string& screen, const std::string& text) {
  std::istringstream lines(screen);
  std::string line;
  for (int y = 0; std::getline(lines, line); ++y) {
    std::size_t at = line.find(text);
    if (at == std::string::npos) continue;
    int column = 0;  // a cell for each UTF-8 character (the frames' lines take three bytes)
    for (std::size_t byte = 0; byte < at; ++byte) {
      if ((static_cast<unsigned char>(line[byte]) & 0xC0) != 0x80) ++column;
    }
    return {column, y};
  }
  return {};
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
  std::filesystem::remove(work_ + "/main.code");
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

TEST_F(TerminalDisplayTest, HelpTopicFromTheIndexThenEscAndTheDialogStaysUsable) {
  TmuxSession tmux(Driver("help"), work_);
  ASSERT_TRUE(tmux.WaitFor("Mirrabel Help")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("Because you can")) << tmux.Screen();
  tmux.Click(50, 0);            // the help window's title bar, beside the about box
  tmux.Keys({"End", "Enter"});  // the last topic of the index
  ASSERT_TRUE(tmux.WaitFor("A balancing set is a named group of links")) << tmux.Screen();
  EXPECT_THAT(tmux.Screen(), HasSubstr(" Balancing sets "));
  tmux.Keys({"PageDown"});
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitForGone("A balancing set is")) << tmux.Screen();
  EXPECT_THAT(tmux.Screen(), HasSubstr("Because you can"));
  tmux.Keys({"Enter"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
  EXPECT_THAT(Log(), HasSubstr("result 1"));
}

// The open-file dialog: the name field has the focus; a name that does not exist is refused
// and the dialog stays; a folder typed opens it; a file typed there is chosen.
TEST_F(TerminalDisplayTest, FileDialogRefusesAMissingNameAndTakesATypedOne) {
  std::filesystem::create_directories(work_ + "/papers");
  std::ofstream(work_ + "/papers/letter.txt") << "dear";
  std::string folder = "C:" + work_ + "/papers";
  for (char& letter : folder) {
    if (letter == '/') letter = '\\';
  }
  TmuxSession tmux(Driver("file"), work_);
  ASSERT_TRUE(tmux.WaitFor("Source File")) << tmux.Screen();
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
    std::filesystem::remove(work_ + "/main.code");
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
      {"a crash", "abort ABOUT", "Because you can", 0, {"Enter"}, 128 + SIGABRT},
      {"the runtime error box", "runtime", "Runtime error 101 at ", 0, {"Enter"}, 101},
  };
  for (const Case& row : cases) {
    std::filesystem::remove(work_ + "/main.code");
    std::filesystem::remove(work_ + "/main.pid");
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

TEST_F(TerminalDisplayTest, NotATerminalIsRefusedWithAMessage) {
  std::string command = Driver("message") + " < /dev/null > " + Quoted(work_ + "/out") + " 2> " +
                        Quoted(work_ + "/err");
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream err(work_ + "/err");
  std::stringstream text;
  text << err.rdbuf();
  EXPECT_THAT(text.str(), HasSubstr("must be a terminal"));
}

}  // namespace
}  // namespace terminal_test
