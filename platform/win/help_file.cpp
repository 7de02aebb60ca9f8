#include "platform/win/help_file.h"

#include <algorithm>
#include <charconv>

namespace win {
namespace {

constexpr std::string_view kIndexHeader = ".INDEX ";
constexpr std::string_view kTopicHeader = ".TOPIC ";

// The next line of `text` from `position`, without its end (CR LF, LF or CR).
std::string_view NextLine(std::string_view text, std::size_t& position) {
  std::size_t end = text.find_first_of("\r\n", position);
  if (end == std::string_view::npos) end = text.size();
  std::string_view line = text.substr(position, end - position);
  position = end;
  if (position < text.size() && text[position] == '\r') ++position;
  if (position < text.size() && text[position] == '\n') ++position;
  return line;
}

std::string_view Trimmed(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The line as it can be shown: control characters other than the tab would drive the
// terminal, so they show as '?' and mark the file damaged.
std::string Printable(std::string_view line, bool& damaged) {
  std::string shown(line);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
      c = '?';
      damaged = true;
    }
  }
  return shown;
}

void DropTrailingEmptyLines(std::vector<std::string>& lines) {
  while (!lines.empty() && Trimmed(lines.back()).empty()) lines.pop_back();
}

}  // namespace

const HelpTopic* HelpFile::FindTopic(DWORD context) const {
  auto found = std::ranges::find(topics, context, &HelpTopic::context);
  return found == topics.end() ? nullptr : &*found;
}

HelpFile ParseHelpFile(std::string_view text) {
  HelpFile file;
  if (text.size() > kMaxHelpFileBytes) {
    text = text.substr(0, kMaxHelpFileBytes);
    file.damaged = true;
  }
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a UTF-8 byte-order mark
  bool has_index = false;
  // Text lines go to the section above them; nullptr before the first section and after a
  // section that is skipped.
  std::vector<std::string>* section = nullptr;
  std::size_t position = 0;
  while (position < text.size()) {
    std::string_view line = NextLine(text, position);
    if (line.starts_with(';')) continue;
    if (line.starts_with(kIndexHeader)) {
      section = nullptr;
      if (has_index) {
        file.damaged = true;
        continue;
      }
      has_index = true;
      file.index_title = Printable(Trimmed(line.substr(kIndexHeader.size())), file.damaged);
      section = &file.index_lines;
    } else if (line.starts_with(kTopicHeader)) {
      section = nullptr;
      std::string_view rest = Trimmed(line.substr(kTopicHeader.size()));
      DWORD context = 0;
      auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), context);
      bool number_ends = end == rest.data() + rest.size() || *end == ' ';
      if (error != std::errc() || !number_ends || file.FindTopic(context)) {
        file.damaged = true;
        continue;
      }
      std::string_view title = Trimmed(rest.substr(end - rest.data()));
      file.topics.push_back({context, Printable(title, file.damaged), {}});
      section = &file.topics.back().lines;
    } else if (section) {
      section->push_back(Printable(line, file.damaged));
    } else if (!Trimmed(line).empty()) {
      file.damaged = true;
    }
  }
  if (!has_index) file.damaged = true;
  DropTrailingEmptyLines(file.index_lines);
  for (HelpTopic& topic : file.topics) DropTrailingEmptyLines(topic.lines);
  return file;
}

}  // namespace win
