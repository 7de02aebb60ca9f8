// The help engine and the help file: the requests are recorded, the shipped file has what the
// program opens, and a missing or damaged file gives a message and shows what it can.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/help.h"
#include "platform/win/help_file.h"
#include "resources/resource_ids.h"
#include "tests/win/test_services_fixture.h"

namespace {

using namespace win;

// Reads the file in binary, so its line ends reach the parser as they are on disk. If the file
// cannot be opened, the text is empty, which the parser reports as damaged.
std::string ShippedHelpText() {
  std::ifstream file(std::string(MIRRABEL_SOURCE_HELP_DIR) + "/MIRRABEL.HLP", std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Keeps the order of the file, so a comparison with the result checks the order of the topics as
// well as their numbers.
std::vector<DWORD> Contexts(const HelpFile& file) {
  std::vector<DWORD> contexts;
  for (const HelpTopic& topic : file.topics) contexts.push_back(topic.context);
  return contexts;
}

// Puts a line end after each line, so a search can span two lines of a topic.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(ShippedHelpFile, HasItsIndexAndTheTopicsTheProgramOpens) {
  HelpFile file = ParseHelpFile(ShippedHelpText());
  EXPECT_FALSE(file.damaged);
  EXPECT_EQ(file.index_title, "Mirrabel Help");
  EXPECT_FALSE(file.index_lines.empty());
  // The comparison is exact: a topic added to the shipped file, taken out or moved must be changed
  // here too.
  EXPECT_EQ(Contexts(file), (std::vector<DWORD>{1, 2, 3, 4, 5, 9}));
  const HelpTopic* sets = file.FindTopic(9);
  ASSERT_NE(sets, nullptr);
  EXPECT_EQ(sets->title, "Balancing sets");
  EXPECT_NE(Joined(sets->lines).find("New..."), std::string::npos);
  const HelpTopic* drives = file.FindTopic(4);
  ASSERT_NE(drives, nullptr);
  std::string drive_text = Joined(drives->lines);
  EXPECT_NE(drive_text.find("ln -s /media/ann/STICK ~/.local/share/mirrabel/dosdevices/a:"),
            std::string::npos);
  // The phrase runs over a line end because the parser keeps the lines as the file has them.
  // Wrapping this paragraph of the help file differently breaks the check, even with the same
  // words.
  EXPECT_NE(drive_text.find("C: is always the\nroot of the file system, /"), std::string::npos);
  const HelpTopic* conflicts = file.FindTopic(5);
  ASSERT_NE(conflicts, nullptr);
  std::string conflict_text = Joined(conflicts->lines);
  for (const char* subject : {"MIRRABEL.BAL", "REPORT (older 2026-12-25 0930).DOC",
                              "more than one day after this machine's clock"}) {
    EXPECT_NE(conflict_text.find(subject), std::string::npos) << subject;
  }
}

// One input text and what the parser must make of it. The lines are compared for the first topic
// alone, and not at all when no topic was read, so rows without contexts leave them empty.
struct DamagedCase {
  const char* what;
  std::string text;
  bool damaged;
  std::string index_title;
  std::vector<DWORD> contexts;
  std::vector<std::string> first_topic_lines;
};

// The two header lines take 11 and 14 bytes, so the text is 25 bytes over the limit. The parser
// keeps the first kMaxHelpFileBytes bytes, which leaves kMaxHelpFileBytes - 25 of the x's in topic
// 1; the last row of the table expects that number. Changing a header here changes the 25 there.
std::string Oversized() {
  std::string text = ".INDEX Big\n.TOPIC 1 Long\n";
  text += std::string(kMaxHelpFileBytes, 'x');
  return text;
}

// A section with a bad header is dropped together with its lines, up to the next header: that is
// where each "lost" goes. Blank lines inside a topic stay, those at its end go. The garbage row
// gives its length of 5 because the text begins with a zero byte, at which a plain literal would
// end. Control characters are replaced one for one, so an escape sequence keeps its printable
// rest: ESC [31m becomes ?[31m.
const DamagedCase kDamagedCases[] = {
    // Sound files, for contrast.
    {"sound file",
     ".INDEX I\nintro\n.TOPIC 9 Sets\none\n\ntwo\n\n",
     false,
     "I",
     {9},
     {"one", "", "two"}},
    {"CR LF and CR line ends",
     ".INDEX I\r\n.TOPIC 9 Sets\r\none\rtwo\r\n",
     false,
     "I",
     {9},
     {"one", "two"}},
    {"byte-order mark and remarks",
     "\xEF\xBB\xBF; remark\n.INDEX I\n.TOPIC 9 T\n; gone\nx\n",
     false,
     "I",
     {9},
     {"x"}},
    {"no line end at the end", ".INDEX I\n.TOPIC 9 T\nlast", false, "I", {9}, {"last"}},
    // Damaged: what can be read stays.
    {"empty file", "", true, "", {}, {}},
    {"binary garbage", std::string("\x00\x01\xFF\xFE\x7F", 5) + "\x1B[2J", true, "", {}, {}},
    {"text before the first section", "stray\n.INDEX I\n.TOPIC 9 T\nx\n", true, "I", {9}, {"x"}},
    {"no index", ".TOPIC 9 T\nx\n", true, "", {9}, {"x"}},
    {"second index", ".INDEX I\n.INDEX J\nlost\n.TOPIC 9 T\nx\n", true, "I", {9}, {"x"}},
    {"topic without a number",
     ".INDEX I\n.TOPIC Sets\nlost\n.TOPIC 9 T\nx\n",
     true,
     "I",
     {9},
     {"x"}},
    {"number glued to the title",
     ".INDEX I\n.TOPIC 9x T\nlost\n.TOPIC 2 T\ny\n",
     true,
     "I",
     {2},
     {"y"}},
    {"number too large",
     ".INDEX I\n.TOPIC 99999999999 T\nlost\n.TOPIC 9 T\nx\n",
     true,
     "I",
     {9},
     {"x"}},
    {"same number twice keeps the first",
     ".INDEX I\n.TOPIC 9 A\nx\n.TOPIC 9 B\ny\n",
     true,
     "I",
     {9},
     {"x"}},
    {"control characters show as ?",
     ".INDEX I\n.TOPIC 9 T\na\x1B[31mb\x07\n",
     true,
     "I",
     {9},
     {"a?[31mb?"}},
    {"larger than a help file can be",
     Oversized(),
     true,
     "Big",
     {1},
     {std::string(kMaxHelpFileBytes - 25, 'x')}},
};

TEST(HelpFileParser, ReadsWhatItCanOfADamagedFile) {
  for (const DamagedCase& row : kDamagedCases) {
    SCOPED_TRACE(row.what);
    HelpFile file = ParseHelpFile(row.text);
    EXPECT_EQ(file.damaged, row.damaged);
    EXPECT_EQ(file.index_title, row.index_title);
    EXPECT_EQ(Contexts(file), row.contexts);
    // front() needs at least one topic. One that is wrongly absent has already been reported by
    // the comparison of the contexts.
    if (!file.topics.empty()) {
      EXPECT_EQ(file.topics.front().lines, row.first_topic_lines);
    }
  }
}

// ---- The help engine ----

class HelpEngine : public ServicesTest {
 protected:
  // Looks by class and not by title, since the caption changes with the topic shown.
  HWND HelpWindow() { return FindWindow(kHelpWindowClass, nullptr); }

  std::string Caption(HWND window) {
    char text[256] = {};
    GetWindowText(window, text, sizeof text);
    return text;
  }

  std::vector<std::string> Rows(HWND window) { return ListRowsOf(window, kHelpTextList); }

  // Every link of a list of links, read by making each one current in turn; none is current
  // after.
  static std::vector<TextLink> Links(HWND list) {
    std::vector<TextLink> links;
    // The first index that SetCurrentLink refuses ends the loop, so no count is needed, and a
    // link's place in the result is the index SetCurrentLink takes for it.
    for (int index = 0; SetCurrentLink(list, index) == TRUE; ++index) {
      GetCurrentLink(list, &links.emplace_back());
    }
    SetCurrentLink(list, -1);
    return links;
  }

  // The number of the current link's topic is in data. The 0xFFFF set beforehand is no topic
  // number used in these tests, so if the call fills nothing in, the comparison fails instead of
  // passing by chance.
  static TextLink Current(HWND list) {
    TextLink link;
    link.data = 0xFFFF;
    GetCurrentLink(list, &link);
    return link;
  }

  // The engine looks in the program's home before it turns to the shipped file, so a file written
  // here takes its place. Write it before the WinHelp call that is to show it.
  void WriteHomeHelp(std::string_view name, std::string_view text) {
    testing_support::TempHome::WriteFile(home.Home() + "/" + std::string(name), text);
  }
};

TEST_F(HelpEngine, RecordsEveryRequestAndOpensTheShippedFileAtItsTopic) {
  // 7 and 8 are there to be recognised in the recorded calls; the test creates no windows for
  // them.
  ASSERT_EQ(WinHelp(7, "MIRRABEL.HLP", HELP_CONTEXT, 9), TRUE);
  ASSERT_EQ(WinHelp(8, "MIRRABEL.HLP", HELP_INDEX, 0), TRUE);
  ASSERT_EQ(display.HelpCalls().size(), 2u);
  EXPECT_EQ(display.HelpCalls()[0].window, 7);
  EXPECT_EQ(display.HelpCalls()[0].file, "MIRRABEL.HLP");
  EXPECT_EQ(display.HelpCalls()[0].command, HELP_CONTEXT);
  EXPECT_EQ(display.HelpCalls()[0].data, 9u);
  EXPECT_EQ(display.HelpCalls()[1].command, HELP_INDEX);
  EXPECT_TRUE(display.MessageBoxes().empty());

  // The second request reused the one help window: it now shows the index.
  HWND help = HelpWindow();
  ASSERT_NE(help, kNoWindow);
  EXPECT_EQ(Caption(help), "Mirrabel Help");
  std::vector<std::string> rows = Rows(help);
  // The index shows a topic as two blanks and its title. The link covers the title alone, hence
  // column 2 and 14 columns below.
  auto sets_row = std::ranges::find(rows, "  Balancing sets");
  ASSERT_NE(sets_row, rows.end());

  // A double click on an index row opens its topic, and the Index button comes back.
  HWND list = GetDlgItem(help, kHelpTextList);
  std::vector<TextLink> links = Links(list);
  auto sets_link = std::ranges::find(links, 9u, &TextLink::data);
  ASSERT_NE(sets_link, links.end());
  EXPECT_EQ(sets_link->row, sets_row - rows.begin());
  EXPECT_EQ(sets_link->column, 2);
  EXPECT_EQ(sets_link->columns, 14);  // "Balancing sets"
  // The double click opens the topic of the current link, so the link has to be made current
  // before the notification is sent.
  ASSERT_EQ(SetCurrentLink(list, static_cast<int>(sets_link - links.begin())), TRUE);
  SendMessage(help, WM_COMMAND, kHelpTextList, MAKELPARAM(list, LBN_DBLCLK));
  EXPECT_EQ(Caption(help), "Balancing sets");
  // A row holds at most 62 characters; longer text is wrapped, as the table of shown cases below
  // spells out.
  for (const std::string& row : Rows(help)) EXPECT_LE(row.size(), 62u) << row;
  SendMessage(help, WM_COMMAND, 102, 0);
  EXPECT_EQ(Caption(help), "Mirrabel Help");

  EXPECT_EQ(WinHelp(7, "MIRRABEL.HLP", HELP_QUIT, 0), TRUE);
  EXPECT_EQ(HelpWindow(), kNoWindow);
}

// The cursor stops on links only: one key from the index reaches its first topic, Enter opens
// it, Tab goes to the topic's "see" link, and Backspace comes back to the index with the
// cursor where it was.
TEST_F(HelpEngine, TheCursorGoesFromLinkToLinkAndBackspaceComesBack) {
  ASSERT_EQ(WinHelp(1, "MIRRABEL.HLP", HELP_INDEX, 0), TRUE);
  HWND help = HelpWindow();
  HWND list = GetDlgItem(help, kHelpTextList);
  // A page just opened has no current link, which GetCurrentLink reports as -1.
  EXPECT_EQ(GetCurrentLink(list), -1);
  SendMessage(list, WM_KEYDOWN, VK_DOWN, 0);
  ASSERT_EQ(GetCurrentLink(list), 0) << "the prose rows above are passed over";
  EXPECT_EQ(Current(list).data, 1u);  // "The main window"
  EXPECT_EQ(Rows(help)[static_cast<std::size_t>(Current(list).row)], "  The main window");
  SendMessage(list, WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(Current(list).data, 2u);
  // Left goes back to the link before, undoing the Tab, so that Enter opens the first topic and
  // not the second.
  SendMessage(list, WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(Current(list).data, 1u);
  SendMessage(help, WM_COMMAND, IDOK, 0);  // Enter
  EXPECT_EQ(Caption(help), "The main window");

  // Its text names "Conflicts and dates in the future", then "Adding links", in quotes: links,
  // in the order of the text.
  SendMessage(list, WM_KEYDOWN, VK_TAB, 0);
  TextLink see = Current(list);
  EXPECT_EQ(see.data, 5u);
  std::string row = Rows(help)[static_cast<std::size_t>(see.row)];
  // The quotes belong to the link: 33 characters of title and 2 quotes make 35. In the same way
  // "Adding links" below takes 12 and 2, which is 14.
  EXPECT_EQ(row.substr(static_cast<std::size_t>(see.column), 35),
            "\"Conflicts and dates in the future\"")
      << row;
  SendMessage(list, WM_KEYDOWN, VK_TAB, 0);
  see = Current(list);
  EXPECT_EQ(see.data, 2u);
  row = Rows(help)[static_cast<std::size_t>(see.row)];
  EXPECT_EQ(row.substr(static_cast<std::size_t>(see.column), 14), "\"Adding links\"") << row;
  SendMessage(list, WM_KEYDOWN, VK_BACK, 0);
  EXPECT_EQ(Caption(help), "Mirrabel Help");
  EXPECT_EQ(Current(list).data, 1u) << "back on the link it was opened from";
  SendMessage(list, WM_KEYDOWN, VK_BACK, 0);  // nothing further back
  EXPECT_EQ(Caption(help), "Mirrabel Help");
}

// A link's title may hold blanks; wrapping never breaks it in two, and a row with no link is
// scrolled past by Down.
TEST_F(HelpEngine, LinksStayWholeAndDownScrollsTextWithoutLinks) {
  // The 30 indented lines are not joined into a paragraph, so they fill 30 rows without a link and
  // push the link far down. The prose line after them has 56 characters. With a blank and the
  // opening quote, "Two" would still fit, ending at 61 of 62, but the whole link would end at 68.
  // Wrapping at any blank would therefore split the title, and the link has to move to the next
  // row in one piece.
  std::string text = ".INDEX I\nintro\n.TOPIC 9 Balancing sets\n";
  for (int i = 0; i < 30; ++i) text += "  row " + std::to_string(i) + "\n";
  text +=
      "Read more about this in the other topic, which is called\n"
      "\"Two words\" here.\n.TOPIC 2 Two words\nsecond\n";
  WriteHomeHelp("MIRRABEL.HLP", text);
  ASSERT_EQ(WinHelp(1, "MIRRABEL.HLP", HELP_CONTEXT, 9), TRUE);
  HWND help = HelpWindow();
  HWND list = GetDlgItem(help, kHelpTextList);
  std::vector<TextLink> links = Links(list);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].columns, 11);
  std::string row = Rows(help)[static_cast<std::size_t>(links[0].row)];
  EXPECT_EQ(row.substr(static_cast<std::size_t>(links[0].column), 11), "\"Two words\"") << row;
  // Links() has moved the current link about in the list. Asking for the same topic again puts the
  // list back at its first row with no current link, which the checks on Down start from.
  ASSERT_EQ(WinHelp(1, "MIRRABEL.HLP", HELP_CONTEXT, 9), TRUE);  // afresh, from the top
  SendMessage(list, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(GetCurrentLink(list), -1);
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 1);
  // Down scrolls until the link comes within reach. The limit of 40 is more than the 32 rows down
  // to the link, so a cursor that never gets there fails the next check instead of looping for
  // ever.
  for (int i = 0; i < 40 && GetCurrentLink(list) < 0; ++i)
    SendMessage(list, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(GetCurrentLink(list), 0);
  SendMessage(help, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(Caption(help), "Two words");
}

TEST_F(HelpEngine, LeavesTheDialogThatAskedUsable) {
  // The set description dialog, in the bottom right corner of the screen, asks for help; the
  // help window comes up in front, and the user clicks back into the dialog's field, types and
  // ends the dialog.
  auto procedure = [](HWND dialog, UINT message, WPARAM wparam, LPARAM) -> BOOL {
    switch (message) {
      case WM_INITDIALOG: {
        RECT rect;
        GetWindowRect(dialog, &rect);
        // Puts the dialog's bottom right corner in that of the screen, so that the scripted click,
        // in the last row and the last column but one, lands on the dialog.
        SetWindowPos(dialog, HWND_TOP, GetSystemMetrics(SM_CXSCREEN) - (rect.right - rect.left),
                     GetSystemMetrics(SM_CYSCREEN) - (rect.bottom - rect.top), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER);
        return TRUE;
      }
      case WM_COMMAND:
        if (wparam == IDC_HELP) WinHelp(dialog, "MIRRABEL.HLP", HELP_CONTEXT, 9);
        if (wparam == IDOK) {
          char text[64] = {};
          GetDlgItemText(dialog, IDC_DESCRIPTION, text, sizeof text);
          // 5 says that the typed text reached the field, 6 that the dialog ended with something
          // else in it, for example because the help window took the keys.
          EndDialog(dialog, std::string(text) == "Work" ? 5 : 6);
        }
        return FALSE;
    }
    return FALSE;
  };
  // DialogBox does not return until the dialog ends, so the whole script is queued before the
  // call.
  display.Press(IDC_HELP);
  display.Click(GetSystemMetrics(SM_CXSCREEN) - 2, GetSystemMetrics(SM_CYSCREEN) - 1);
  display.Press(IDC_DESCRIPTION);
  display.Type("Work");
  display.Enter();
  EXPECT_EQ(DialogBox(kProgramInstance, "NEWSET", kNoWindow, procedure), 5);
  ASSERT_EQ(display.HelpCalls().size(), 1u);
  HWND help = HelpWindow();
  ASSERT_NE(help, kNoWindow);
  // The help window outlives the dialog that asked for it.
  EXPECT_TRUE(IsWindowVisible(help));
  EXPECT_EQ(Caption(help), "Balancing sets");
}

TEST_F(HelpEngine, TakesTheFileInTheProgramsHomeFirstWhateverItsCase) {
  // The titles differ from those of the shipped file, so the caption tells which of the two was
  // opened.
  WriteHomeHelp("mirrabel.hlp", ".INDEX Own Help\nown\n.TOPIC 9 Own sets\nmine\n");
  ASSERT_EQ(WinHelp(1, "MIRRABEL.HLP", HELP_CONTEXT, 9), TRUE);
  EXPECT_EQ(Caption(HelpWindow()), "Own sets");
  EXPECT_EQ(Rows(HelpWindow()), std::vector<std::string>{"mine"});
}

TEST_F(HelpEngine, AMissingFileGivesAMessageAndNoWindow) {
  // The message box waits for an answer inside WinHelp, so the answer is queued first.
  display.AnswerMessageBox(IDOK);
  EXPECT_EQ(WinHelp(3, "NOSUCH.HLP", HELP_INDEX, 0), FALSE);
  ASSERT_EQ(display.MessageBoxes().size(), 1u);
  EXPECT_EQ(display.MessageBoxes()[0].owner, 3);
  // Where it was looked for: the program's home first.
  std::string home_dos = "C:" + home.Home();
  std::ranges::replace(home_dos, '/', '\\');
  // rfind from position 0 gives 0 exactly when the text starts with the phrase. The further places
  // listed after the home are left open.
  EXPECT_EQ(
      display.MessageBoxes()[0].text.rfind(
          "Cannot open the help file NOSUCH.HLP.  It was looked for in " + home_dos + ", ", 0),
      0u)
      << display.MessageBoxes()[0].text;
  EXPECT_EQ(HelpWindow(), kNoWindow);
  // The request is recorded even though it failed.
  EXPECT_EQ(display.HelpCalls().size(), 1u);
}

TEST_F(HelpEngine, AFifoInTheHomeIsPassedOverWithoutWaiting) {
  // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody does
  // here: an engine that simply opened what it found would hang the test.
  ASSERT_EQ(mkfifo((home.Home() + "/MIRRABEL.HLP").c_str(), 0600), 0);
  ASSERT_EQ(WinHelp(1, "MIRRABEL.HLP", HELP_INDEX, 0), TRUE);
  EXPECT_EQ(Caption(HelpWindow()), "Mirrabel Help");  // the shipped file
}

// A help file, the request made of it, and the messages, caption and rows that must follow. The
// number of messages is also the number of answers queued, so a row that expects none queues none.
struct ShownCase {
  const char* what;
  std::string text;
  UINT command;
  DWORD data;
  std::vector<std::string> messages;
  const char* caption;
  std::vector<std::string> rows;
};

// Damage is reported once, and a topic missing from a damaged file gets no second message. Without
// an index title the caption is "Help". In the long line, the text up to the f's takes 61
// characters and " gggg" would make it 66, over the 62 of a row, so it wraps there; the next row
// repeats the indent of two blanks. A word of 70 characters has no blank to wrap at and is cut
// into 62 and 8.
const ShownCase kShownCases[] = {
    {"topic the file lacks",
     ".INDEX Idx\nintro\n.TOPIC 1 One\n1\n",
     HELP_CONTEXT,
     9,
     {"The help file MIRRABEL.HLP has no topic 9.  Help shows its index."},
     "Idx",
     {"intro", "  One"}},
    {"damaged topic header, topic 9 still read",
     ".INDEX Idx\n.TOPIC x\n.TOPIC 9 Sets\ns\n",
     HELP_CONTEXT,
     9,
     {"The help file MIRRABEL.HLP is damaged.  Help shows what could be read of it."},
     "Sets",
     {"s"}},
    {"damaged and without the topic",
     "junk\n.TOPIC 2 Two\n",
     HELP_CONTEXT,
     9,
     {"The help file MIRRABEL.HLP is damaged.  Help shows what could be read of it."},
     "Help",
     {"  Two"}},
    {"nothing readable",
     "\x01\x02\x03",
     HELP_INDEX,
     0,
     {"The help file MIRRABEL.HLP is damaged.  Help shows what could be read of it."},
     "Help",
     {}},
    {"long line wrapped at blanks",
     ".INDEX I\n.TOPIC 9 T\n  aaaa bbbbbbbbbb cccccccccc dddddddddd "
     "eeeeeeeeee ffffffffff gggg hhhh\n",
     HELP_CONTEXT,
     9,
     {},
     "T",
     {"  aaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee ffffffffff", "  gggg hhhh"}},
    {"a word longer than a row is cut",
     ".INDEX I\n.TOPIC 9 T\n" + std::string(70, 'x'),
     HELP_CONTEXT,
     9,
     {},
     "T",
     {std::string(62, 'x'), std::string(8, 'x')}},
    {"prose flows into paragraphs, indented lines stay",
     ".INDEX I\n.TOPIC 9 T\nfirst half\nof one paragraph\n\nnext\n  kept   as\n  written\n",
     HELP_CONTEXT,
     9,
     {},
     "T",
     {"first half of one paragraph", "", "next", "  kept   as", "  written"}},
};

TEST_F(HelpEngine, ADamagedOrIncompleteFileShowsWhatItCan) {
  for (const ShownCase& row : kShownCases) {
    SCOPED_TRACE(row.what);
    // Closes the window left by the row before, so the window checked below comes from this row's
    // request. For the first row there is none to close.
    WinHelp(1, "MIRRABEL.HLP", HELP_QUIT, 0);
    WriteHomeHelp("MIRRABEL.HLP", row.text);
    // The display keeps the message boxes of all rows so far; those from this index on belong to
    // this row.
    std::size_t boxes_before = display.MessageBoxes().size();
    for (std::size_t i = 0; i < row.messages.size(); ++i) display.AnswerMessageBox(IDOK);
    // Even a file of which nothing can be read counts as opened, unlike a missing one, for which
    // WinHelp returns FALSE.
    EXPECT_EQ(WinHelp(1, "MIRRABEL.HLP", row.command, row.data), TRUE);
    std::vector<std::string> messages;
    for (std::size_t i = boxes_before; i < display.MessageBoxes().size(); ++i) {
      messages.push_back(display.MessageBoxes()[i].text);
    }
    EXPECT_EQ(messages, row.messages);
    ASSERT_NE(HelpWindow(), kNoWindow);
    EXPECT_EQ(Caption(HelpWindow()), row.caption);
    EXPECT_EQ(Rows(HelpWindow()), row.rows);
  }
}

}  // namespace
