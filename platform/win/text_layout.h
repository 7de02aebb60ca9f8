#pragma once

// How text is laid out in cells, the same for every display: the lines of message boxes,
// static controls and help, tab stops in list boxes, and the & that marks a mnemonic.

#include <string>
#include <string_view>
#include <vector>

namespace win {

// The lines of a text: a line ends at CR, at LF and at CR LF, so CR CR leaves an empty line
// between two paragraphs. A break at the very end adds no empty line; an empty text has none.
std::vector<std::string> BreakLines(std::string_view text);

// How the rows after the first of a wrapped line begin.
enum class WrapIndent {
  kNone,  // at the next word
  kKept,  // with the line's own leading blanks (at most half the width), as an indented line
};

// ---- Text in terminal columns ----
//
// A text as a screen shows it: every control character (below 0x20, and DEL) as ^ and a
// letter (CR as ^M, DEL as ^?), which a terminal would otherwise obey, and '?' for a byte that
// the locale cannot show as part of a character (in the POSIX locale every byte from 0x80 up)
// and for a character it cannot print. Each character takes the columns the locale gives it:
// "é" one, "日" two, a combining accent none. These measures take a text as it is stored or as
// shown alike.
std::string ScreenText(std::string_view text);
// The columns `text` takes on the screen.
int TextColumns(std::string_view text);
// The bytes of the longest beginning of `text` that takes at most `columns` columns, cut only
// between characters (a combining mark stays with the character before it).
std::size_t BytesInColumns(std::string_view text, int columns);
// The bytes of the character that begins at `at` (1 for a byte that begins none).
std::size_t CharacterBytes(std::string_view text, std::size_t at);
// Where the character before the one at `at` begins (0 at the start).
std::size_t PreviousCharacter(std::string_view text, std::size_t at);
// The part of a shown text from column `first` on, at most `columns` wide; a wide character cut
// by either edge shows as a blank.
std::string ColumnSlice(std::string_view shown, int first, int columns);

// One line, without breaks, as rows of at most `width` columns appended to `rows`: broken at its
// last blank that fits (the blanks at the break are dropped); a word longer than a row is cut
// between two characters.
void AppendWrapped(std::vector<std::string>& rows, std::string_view line, int width,
                   WrapIndent indent = WrapIndent::kNone);

// BreakLines, then every line as the screen shows it (ScreenText), wrapped to `width`: the lines
// of message boxes and static texts.
std::vector<std::string> WrapText(std::string_view text, int width);

// A DOS path as it fits in `width` columns: whole when it fits; else with the folders after its
// drive left out from the left, as in "A:\...\work\REPORT.DOC", so that the drive and the
// file name stay in sight. A file name too long even for that keeps its end.
std::string ShortenPath(std::string_view path, int width);

// Tabs expanded with blanks to the next stop; stops every `stop` characters.
std::string ExpandTabs(std::string_view line, int stop = 8);

// A control's text as shown: without the & that marks its mnemonic ("&&" shows one &), and
// the position of the marked letter in it (-1: none).
struct ShownText {
  std::string text;
  int mnemonic = -1;
};
ShownText StripMnemonic(std::string_view text);

// The mnemonic letter of a text, upper case, or 0.
char MnemonicOf(std::string_view text);

}  // namespace win
