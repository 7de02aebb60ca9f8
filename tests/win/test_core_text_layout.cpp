/*
 * Tables of cases drive the layout functions: text is broken at CR and LF, wrapped to a width,
 * shortened as a path, measured and cut in terminal columns, and cleared of tabs and mnemonic
 * marks. A table's test loops over its rows and streams a field of the row into the checks, so a
 * failure tells which row it was. How bytes become characters and columns depends on the LC_CTYPE
 * locale of the whole process. Tests with bytes from 0x80 up therefore hold a ScopedLocale while
 * they run, and the other tables keep to ASCII.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "platform/win/text_layout.h"

namespace {

using Lines = std::vector<std::string>;

struct BreakCase {
  const char* name;
  std::string text;
  // An empty list means no line at all, which is a different result from one empty line, {""}.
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
    // A break ends a line; it does not separate two. So "one\r" is the single line "one", while
    // the second CR of "one\r\r" ends a further, empty line.
    EXPECT_EQ(win::BreakLines(row.text), row.lines) << row.name;
  }
}

struct WrapCase {
  const char* name;
  std::string text;
  int width;
  Lines lines;
};

// The blank a row breaks at belongs to neither row. With "one two three" at width 3, "one" fills
// the row, the blank after it is dropped, "two" fills the next, and "three" is cut into "thr" and
// "ee". In the last row "You are attempting to balance" takes 29 of the 30 columns, so "INI" has
// to start a new line.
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

// The widths are exact fits or one short of them. "A:\...\work\REPORT.DOC" is 3 + 3 + 5 + 11 = 22
// characters; one more folder, "\ann", makes 26; at 21 even "\work" has to go. Where the file name
// itself is cut, no backslash follows the dots: "C:\" and "..." leave 8 of 14 columns for
// "NAME.TXT".
const ShortenCase kShortenCases[] = {
    {"a path that fits is whole", "A:\\WORK\\REPORT.DOC", 18, "A:\\WORK\\REPORT.DOC"},
    {"folders go from the left, the drive stays", "A:\\home\\ann\\work\\REPORT.DOC", 22,
     "A:\\...\\work\\REPORT.DOC"},
    {"as many folders as fit", "A:\\home\\ann\\work\\REPORT.DOC", 26,
     "A:\\...\\ann\\work\\REPORT.DOC"},
    {"one short of a folder", "A:\\home\\ann\\work\\REPORT.DOC", 21, "A:\\...\\REPORT.DOC"},
    {"a file name too long keeps its end", "C:\\a\\VERYLONGNAME.TXT", 14, "C:\\...NAME.TXT"},
    {"without a drive", "\\home\\ann\\work\\REPORT.DOC", 19, "...\\work\\REPORT.DOC"},
    {"a blank in a folder is no place to wrap", "C:\\My Documents\\old\\NOTES.TXT", 20,
     "C:\\...\\old\\NOTES.TXT"},
};

TEST(ShortenPath, KeepsTheDriveAndTheFileName) {
  for (const ShortenCase& row : kShortenCases) {
    std::string shown = win::ShortenPath(row.path, row.width);
    EXPECT_EQ(shown, row.shown) << row.name;
    // Bytes may stand for columns here because the paths are ASCII. The UTF-8 case further down
    // has more bytes than columns and could not be checked this way.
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

// In the first row "  aaaa bbbb" would need 11 columns of 10, so the words get a row apiece. In
// the second the first row keeps its 6 blanks, and the following row gets 4, half of the width of
// 8, which leaves room for text.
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
};

TEST(AppendWrapped, KeepsAnIndentWhereAskedAndCutsBetweenCharacters) {
  for (const IndentCase& row : kIndentCases) {
    // A row that is already there shows that AppendWrapped adds to the end and leaves earlier rows
    // alone.
    Lines rows = {"before"};
    win::AppendWrapped(rows, row.line, row.width, row.indent);
    Lines expected = {"before"};
    expected.insert(expected.end(), row.rows.begin(), row.rows.end());
    EXPECT_EQ(rows, expected) << row.name;
  }
}

// Text on the screen, in the locale the terminal has: UTF-8, and the POSIX locale, in which
// no byte from 0x80 up is a character.
class ScopedLocale {
 public:
  // Called with a null name, setlocale reports the current locale and changes nothing. The name is
  // copied into a string at once, because the next setlocale call may overwrite the storage it
  // points to.
  explicit ScopedLocale(const char* name) : before_(std::setlocale(LC_CTYPE, nullptr)) {
    taken_ = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  // If the constructor's request failed, the locale was left as it was, and setting the old name
  // again changes nothing.
  ~ScopedLocale() { std::setlocale(LC_CTYPE, before_.c_str()); }
  // A copy would restore the old locale a second time, at the end of its own life.
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
  // False when the system has no locale of that name. A test has to ask before it trusts results
  // that depend on the locale.
  bool Taken() const { return taken_; }

 private:
  std::string before_;
  bool taken_ = false;
};

struct ScreenCase {
  const char* name;
  std::string text;
  std::string shown;
  int columns;  // of the text, as stored or as shown alike
};

// "é" is C3 A9, "日" E6 97 A5, "本" E6 9C AC; a combining acute accent CC 81.
const ScreenCase kUtf8Cases[] = {
    // Control characters would move the terminal's cursor or change its modes.
    {"carriage return", "a\rb", "a^Mb", 4},
    {"delete", "x\x7F", "x^?", 3},
    {"escape sequence", "\x1B[2J", "^[[2J", 5},
    {"tab outside a list", "a\tb", "a^Ib", 4},
    {"one column for e acute", "caf\xC3\xA9", "caf\xC3\xA9", 4},
    {"two columns each for wide characters", "\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC",
     4},
    {"a combining accent takes none", "e\xCC\x81", "e\xCC\x81", 1},
    // Bytes that begin no character, and a C1 control character, which terminals obey too.
    {"a lone lead byte", "a\xC3", "a?", 2},
    {"a lone continuation byte", "\x80z", "?z", 2},
    {"next line, a C1 control", "\xC2\x85", "?", 1},
};

const ScreenCase kPosixCases[] = {
    {"control characters as in UTF-8", "a\rb", "a^Mb", 4},
    {"each byte from 0x80 up is a question mark", "caf\xC3\xA9", "caf??", 5},
    {"wide characters too", "\xE6\x97\xA5", "???", 3},
};

// The columns are measured on the raw text and on its shown form, and must agree: "a\rb" counts as
// 4, just as "a^Mb" does. Otherwise a layout worked out from stored text would not match what is
// drawn.
void ExpectShown(const ScreenCase& row) {
  EXPECT_EQ(win::ScreenText(row.text), row.shown) << row.name;
  EXPECT_EQ(win::TextColumns(row.text), row.columns) << row.name;
  EXPECT_EQ(win::TextColumns(row.shown), row.columns) << row.name;
}

TEST(ScreenText, EscapesControlsAndMeasuresColumnsInUtf8) {
  ScopedLocale utf8("C.UTF-8");
  // ASSERT leaves the test here, since in another locale the rows below would fail for an
  // unrelated reason. The destructor still restores the locale.
  ASSERT_TRUE(utf8.Taken());
  for (const ScreenCase& row : kUtf8Cases) ExpectShown(row);
}

TEST(ScreenText, ShowsBytesThePosixLocaleCannotAsQuestionMarks) {
  ScopedLocale posix("C");
  ASSERT_TRUE(posix.Taken());
  for (const ScreenCase& row : kPosixCases) ExpectShown(row);
  // The two bytes of "é" are two characters in this locale, so one column holds just the first.
  EXPECT_EQ(win::BytesInColumns("\xC3\xA9", 1), 1u);
  Lines rows;
  win::AppendWrapped(rows, "\xC3\xA9\xC3\xA9\xC3\xA9", 3);
  EXPECT_EQ(rows, (Lines{"\xC3\xA9\xC3", "\xA9\xC3\xA9"})) << "a byte a column";
}

TEST(ScreenText, CutsOnlyBetweenCharacters) {
  ScopedLocale utf8("C.UTF-8");
  ASSERT_TRUE(utf8.Taken());
  const std::string japan = "\xE6\x97\xA5\xE6\x9C\xAC";
  // Both characters of japan take 3 bytes and 2 columns, so the byte counts and the column counts
  // below differ.
  EXPECT_EQ(win::BytesInColumns(japan, 3), 3u) << "the second character would need a fourth column";
  EXPECT_EQ(win::BytesInColumns(japan, 4), 6u);
  EXPECT_EQ(win::BytesInColumns("e\xCC\x81x", 1), 3u) << "the accent stays with its letter";
  // The text covers columns 0 to 5, two to a character. Four columns from column 1 on take the
  // right half of the first character, the whole second and the left half of the third. The halves
  // become blanks, so the slice is still 4 columns wide.
  EXPECT_EQ(win::ColumnSlice(japan + "\xE6\x9C\xAC", 1, 4), " \xE6\x9C\xAC ")
      << "a wide character cut by an edge is a blank";
  // Positions are byte offsets: the character before offset 6 starts at 3, and the one at 3 is 3
  // bytes long.
  EXPECT_EQ(win::PreviousCharacter(japan, 6), 3u);
  EXPECT_EQ(win::CharacterBytes(japan, 3), 3u);

  // Hides the WrapCase of the enclosing namespace inside this test; here the rows come from
  // AppendWrapped, not WrapText.
  struct WrapCase {
    const char* name;
    std::string line;
    int width;
    Lines rows;
  };
  // At width 1 a character of 2 columns still gets a row, although it is too wide, because a wrap
  // that waited for room would make no progress.
  const WrapCase kTestCase[] = {
      {"three e acute in three columns",
       "\xC3\xA9\xC3\xA9\xC3\xA9",
       3,
       {"\xC3\xA9\xC3\xA9\xC3\xA9"}},
      {"a word cut between characters",
       "\xC3\xA9\xC3\xA9\xC3\xA9",
       2,
       {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
      {"wide characters at a blank", japan + " " + japan, 4, {japan, japan}},
      {"a wide character wider than the room still takes a row",
       japan,
       1,
       {"\xE6\x97\xA5", "\xE6\x9C\xAC"}},
      {"an odd width leaves the last column free", japan, 3, {"\xE6\x97\xA5", "\xE6\x9C\xAC"}},
  };
  for (const WrapCase& row : kTestCase) {
    Lines rows;
    win::AppendWrapped(rows, row.line, row.width);
    EXPECT_EQ(rows, row.rows) << row.name;
  }
  EXPECT_EQ(win::WrapText("a\rb\x7F", 8), (Lines{"a", "b^?"})) << "CR breaks, DEL is shown";
  // The result is 3 + 3 + 1 + 4 = 11 columns but 12 bytes. Counting bytes would have dropped the
  // "é" as well.
  EXPECT_EQ(win::ShortenPath("C:\\x\\\xC3\xA9t\xC3\xA9.txt", 11), "C:\\...\xC3\xA9.txt")
      << "a path shortened in columns, between characters";
}

TEST(ExpandTabs, FillsToTheNextStopOfEight) {
  // A list line of the main window: an 11-character label, a tab, then the paths.
  EXPECT_EQ(win::ExpandTabs("UnBalanced:\tC:\\A"), "UnBalanced:     C:\\A");
  // The label is padded to 11 characters like the one above, so its tab also fills 5 columns up to
  // column 16 and the paths line up.
  EXPECT_EQ(win::ExpandTabs("Identical: \tC:\\A"), "Identical:      C:\\A");
  EXPECT_EQ(win::ExpandTabs("\tx"), "        x");
  // A tab that stands on a stop already goes on to the next one, 8 blanks further, and does not
  // vanish.
  EXPECT_EQ(win::ExpandTabs("abcdefgh\tx"), "abcdefgh        x");
  EXPECT_EQ(win::ExpandTabs("a\t\tb"), "a               b");
}

struct MnemonicCase {
  std::string text;
  std::string shown;
  // Index into the shown text, after the mark is dropped: 1 for "E&xit", shown as "Exit". It is -1
  // when there is no mnemonic.
  int position;
  // In upper case whatever the text has, so "E&xit" gives 'X'; 0 when there is none.
  char letter;
};

const MnemonicCase kMnemonicCases[] = {
    {"&New Link >>", "New Link >>", 0, 'N'},    {"E&xit", "Exit", 1, 'X'},
    {"Salt && Pepper", "Salt & Pepper", -1, 0}, {"OK", "OK", -1, 0},
    {"trailing&", "trailing&", -1, 0},
};

// A doubled mark stands for one plain "&" and gives no letter. A mark at the very end has no
// letter to point at and stays in the text.
TEST(StripMnemonic, DropsTheMarkAndFindsTheLetter) {
  for (const MnemonicCase& row : kMnemonicCases) {
    win::ShownText shown = win::StripMnemonic(row.text);
    EXPECT_EQ(shown.text, row.shown) << row.text;
    EXPECT_EQ(shown.mnemonic, row.position) << row.text;
    EXPECT_EQ(win::MnemonicOf(row.text), row.letter) << row.text;
  }
}

}  // namespace
