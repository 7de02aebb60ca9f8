#pragma once

// How text is laid out in cells, the same for every display: the lines of message boxes and
// static controls, tab stops in list boxes, and the & that marks a mnemonic.

#include <string>
#include <string_view>
#include <vector>

namespace win {

// The lines of a text: a line ends at CR, at LF and at CR LF, so CR CR leaves an empty line
// between two paragraphs. A break at the very end adds no empty line; an empty text has none.
std::vector<std::string> BreakLines(std::string_view text);

// BreakLines, then every line longer than `width` broken at its last blank that fits (the
// blanks at the break are dropped); a word longer than the width is cut.
std::vector<std::string> WrapText(std::string_view text, int width);

// A DOS path as it fits in `width` cells: whole when it fits; else with the folders after its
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
