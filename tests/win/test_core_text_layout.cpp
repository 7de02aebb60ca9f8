#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/text_layout.h"

namespace {

using Lines = std::vector<std::string>;

struct BreakCase {
  const char* name;
  std::string text;
  Lines lines;
};

const BreakCase kBreakCases[] = {
    // Paragraphs as the program writes them: CR alone, CR CR between paragraphs.
    {"cr cr gives an empty line", "one\r\rtwo", {"one", "", "two"}},
    {"cr alone breaks", "one\rtwo", {"one", "two"}},
    {"cr lf is one break", "one\r\ntwo", {"one", "two"}},
    {"lf alone breaks", "one\ntwo", {"one", "two"}},
    {"two cr lf give an empty line", "one\r\n\r\ntwo", {"one", "", "two"}},
    // The ends of a text.
    {"a final break adds no line", "one\r", {"one"}},
    {"a final cr cr leaves one empty line", "one\r\r", {"one", ""}},
    {"an empty text has no line", "", {}},
    {"a lone break is one empty line", "\r", {""}},
    {"blanks are kept", "  two  blanks  ", {"  two  blanks  "}},
};

TEST(BreakLines, SplitsAtCarriageReturnsAndLineFeeds) {
  for (const BreakCase& row : kBreakCases) {
    EXPECT_EQ(win::BreakLines(row.text), row.lines) << row.name;
  }
}

struct WrapCase {
  const char* name;
  std::string text;
  int width;
  Lines lines;
};

const WrapCase kWrapCases[] = {
    {"fits", "one two", 7, {"one two"}},
    {"breaks at the last blank that fits", "one two three", 7, {"one two", "three"}},
    {"a blank just past the width is a break", "one two three", 3, {"one", "two", "thr", "ee"}},
    {"blanks at the break are dropped", "one   two", 4, {"one", "two"}},
    {"a word longer than the width is cut", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
    {"paragraphs wrap on their own",
     "one two\r\rthree four",
     5,
     {"one", "two", "", "three", "four"}},
    {"the ini question",
     "You are attempting to balance INI configuration files.\r\rBalance these files?",
     30,
     {"You are attempting to balance", "INI configuration files.", "", "Balance these files?"}},
};

TEST(WrapText, BreaksLongLinesAtBlanks) {
  for (const WrapCase& row : kWrapCases) {
    EXPECT_EQ(win::WrapText(row.text, row.width), row.lines) << row.name;
  }
}

struct ShortenCase {
  const char* name;
  std::string path;
  int width;
  std::string shown;
};

const ShortenCase kShortenCases[] = {
    {"a path that fits is whole", "A:\\WORK\\REPORT.DOC", 18, "A:\\WORK\\REPORT.DOC"},
    {"folders go from the left, the drive stays", "A:\\home\\ann\\work\\REPORT.DOC", 22,
     "A:\\...\\work\\REPORT.DOC"},
    {"as many folders as fit", "A:\\home\\ann\\work\\REPORT.DOC", 26,
     "A:\\...\\ann\\work\\REPORT.DOC"},
    {"one short of a folder", "A:\\home\\ann\\work\\REPORT.DOC", 21, "A:\\...\\REPORT.DOC"},
    {"a file name too long keeps its end", "C:\\a\\VERYLONGNAME.TXT", 14, "C:\\...NAME.TXT"},
    {"a cut falls between characters", "C:\\x\\\xC3\xA9t\xC3\xA9.txt", 11, "C:\\....txt"},
    {"without a drive", "\\home\\ann\\work\\REPORT.DOC", 19, "...\\work\\REPORT.DOC"},
    {"a blank in a folder is no place to wrap", "C:\\My Documents\\old\\NOTES.TXT", 20,
     "C:\\...\\old\\NOTES.TXT"},
};

TEST(ShortenPath, KeepsTheDriveAndTheFileName) {
  for (const ShortenCase& row : kShortenCases) {
    std::string shown = win::ShortenPath(row.path, row.width);
    EXPECT_EQ(shown, row.shown) << row.name;
    EXPECT_LE(shown.size(), static_cast<std::size_t>(row.width)) << row.name;
  }
}

struct IndentCase {
  const char* name;
  std::string line;
  int width;
  win::WrapIndent indent;
  Lines rows;
};

const IndentCase kIndentCases[] = {
    // A help line indented as a table row or a command to type stays indented.
    {"kept indent", "  aaaa bbbb cccc", 10, win::WrapIndent::kKept, {"  aaaa", "  bbbb", "  cccc"}},
    {"kept indent at most half the width",
     "      ab cd",
     8,
     win::WrapIndent::kKept,
     {"      ab", "    cd"}},
    {"without it the next row starts at its word",
     "  aaaa bbbb",
     6,
     win::WrapIndent::kNone,
     {"  aaaa", "bbbb"}},
    {"an empty line is one empty row", "", 8, win::WrapIndent::kKept, {""}},
    // A word cut in two never splits a character of its UTF-8: the terminal would show junk.
    {"a cut falls between characters",
     "\xC3\xA9\xC3\xA9\xC3\xA9",
     3,
     win::WrapIndent::kNone,
     {"\xC3\xA9", "\xC3\xA9", "\xC3\xA9"}},
    {"a character wider than the row still takes one",
     "\xE2\x82\xAC"
     "a",
     1,
     win::WrapIndent::kNone,
     {"\xE2\x82\xAC", "a"}},
};

TEST(AppendWrapped, KeepsAnIndentWhereAskedAndCutsBetweenCharacters) {
  for (const IndentCase& row : kIndentCases) {
    Lines rows = {"before"};
    win::AppendWrapped(rows, row.line, row.width, row.indent);
    Lines expected = {"before"};
    expected.insert(expected.end(), row.rows.begin(), row.rows.end());
    EXPECT_EQ(rows, expected) << row.name;
  }
}

TEST(ExpandTabs, FillsToTheNextStopOfEight) {
  // A list line of the main window: an 11-character label, a tab, then the paths.
  EXPECT_EQ(win::ExpandTabs("UnBalanced:\tC:\\A"), "UnBalanced:     C:\\A");
  EXPECT_EQ(win::ExpandTabs("Identical: \tC:\\A"), "Identical:      C:\\A");
  EXPECT_EQ(win::ExpandTabs("\tx"), "        x");
  EXPECT_EQ(win::ExpandTabs("abcdefgh\tx"), "abcdefgh        x");
  EXPECT_EQ(win::ExpandTabs("a\t\tb"), "a               b");
}

struct MnemonicCase {
  std::string text;
  std::string shown;
  int position;
  char letter;
};

const MnemonicCase kMnemonicCases[] = {
    {"&New Link >>", "New Link >>", 0, 'N'},    {"E&xit", "Exit", 1, 'X'},
    {"Salt && Pepper", "Salt & Pepper", -1, 0}, {"OK", "OK", -1, 0},
    {"trailing&", "trailing&", -1, 0},
};

TEST(StripMnemonic, DropsTheMarkAndFindsTheLetter) {
  for (const MnemonicCase& row : kMnemonicCases) {
    win::ShownText shown = win::StripMnemonic(row.text);
    EXPECT_EQ(shown.text, row.shown) << row.text;
    EXPECT_EQ(shown.mnemonic, row.position) << row.text;
    EXPECT_EQ(win::MnemonicOf(row.text), row.letter) << row.text;
  }
}

}  // namespace
