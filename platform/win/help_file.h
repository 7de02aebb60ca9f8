#pragma once

// The help file: our own plain text, read by the help engine (help.h).
//
//   ; A line that begins with a semicolon is a remark and is not shown.
//   .INDEX Mirrabel Help
//   Text of the index. The help window lists every topic's title after it.
//   .TOPIC 9 Balancing sets
//   Text of the topic with context number 9. Lines that begin with a letter
//   flow together into paragraphs that the help window wraps to its width.
//
//     An indented line, like this one, is shown as written.
//
// A line that begins with ".INDEX " or ".TOPIC " (capitals) starts a section; every other line
// is text of the section above it. An empty line ends a paragraph. Context numbers are decimal, 0
// to 4294967295. Lines end with CR LF, LF or CR. The file is UTF-8 text.
//
// A damaged file is read as far as it makes sense: a topic header without a number, a second
// index, a second topic of the same number, text before the first section and control
// characters are faults; the index and the topics that could be read are kept (a duplicate
// number keeps its first topic, control characters show as '?'). A file without an index, or
// larger than kMaxHelpFileBytes (only that much is read), is damaged too.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/win.h"

namespace win {

constexpr std::size_t kMaxHelpFileBytes = 1 << 20;

struct HelpTopic {
  DWORD context = 0;
  std::string title;
  std::vector<std::string> lines;
};

struct HelpFile {
  std::string index_title;
  std::vector<std::string> index_lines;
  std::vector<HelpTopic> topics;  // in file order
  bool damaged = false;

  const HelpTopic* FindTopic(DWORD context) const;
};

HelpFile ParseHelpFile(std::string_view text);

}  // namespace win
