#include "platform/win/text_layout.h"

#include <algorithm>
#include <cctype>

namespace win {

std::vector<std::string> BreakLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // a line has begun that no break has ended yet
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

namespace {

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool ContinuesCharacter(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// How much of a word a row of `room` bytes takes: whole characters only, and at least one,
// so that every row takes something.
std::size_t WordCut(std::string_view word, std::size_t room) {
  std::size_t cut = std::min(room, word.size());
  while (cut > 0 && cut < word.size() && ContinuesCharacter(word[cut])) --cut;
  if (cut > 0) return cut;
  for (cut = 1; cut < word.size() && ContinuesCharacter(word[cut]);) ++cut;
  return cut;
}

}  // namespace

void AppendWrapped(std::vector<std::string>& rows, std::string_view line, int width,
                   WrapIndent indent) {
  std::size_t columns = width < 1 ? 1 : static_cast<std::size_t>(width);
  std::size_t leading = std::min(line.find_first_not_of(' '), line.size());
  std::size_t later_margin = indent == WrapIndent::kKept ? std::min(leading, columns / 2) : 0;
  std::size_t margin = 0;  // the blanks before `rest` on its row
  std::string_view rest = line;
  auto add_row = [&](std::string_view text) {
    std::string row(margin, ' ');
    row += text;
    rows.push_back(std::move(row));
  };
  while (margin + rest.size() > columns) {
    std::size_t room = columns - margin;
    std::size_t cut = rest.rfind(' ', room);
    std::string_view piece = cut == std::string_view::npos
                                 ? std::string_view()
                                 : TrimTrailingBlanks(rest.substr(0, cut));
    if (piece.empty()) {  // no blank to break at: cut the word
      cut = WordCut(rest, room);
      piece = rest.substr(0, cut);
    }
    add_row(piece);
    rest.remove_prefix(cut);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    margin = later_margin;
  }
  add_row(rest);
}

std::vector<std::string> WrapText(std::string_view text, int width) {
  std::vector<std::string> out;
  for (const std::string& line : BreakLines(text)) AppendWrapped(out, line, width);
  return out;
}

std::string ShortenPath(std::string_view path, int width) {
  std::size_t room = width < 0 ? 0 : static_cast<std::size_t>(width);
  if (path.size() <= room) return std::string(path);
  std::size_t drive = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  if (drive != 0 && path.size() > 2 && path[2] == '\\') drive = 3;
  std::string head = std::string(path.substr(0, drive)) + "...";
  if (room <= head.size()) head.clear();
  std::size_t tail_room = room - head.size();
  // The longest tail that begins at a backslash and fits; a tail cut elsewhere starts between
  // two characters, never inside one.
  for (std::size_t cut = path.find('\\', drive); cut != std::string_view::npos;
       cut = path.find('\\', cut + 1)) {
    if (path.size() - cut <= tail_room) return head + std::string(path.substr(cut));
  }
  std::size_t cut = path.size() - tail_room;
  while (cut < path.size() && ContinuesCharacter(path[cut])) ++cut;
  return head + std::string(path.substr(cut));
}

std::string ExpandTabs(std::string_view line, int stop) {
  std::string out;
  for (char c : line) {
    if (c != '\t') {
      out += c;
      continue;
    }
    do {
      out += ' ';
    } while (out.size() % static_cast<std::size_t>(stop) != 0);
  }
  return out;
}

ShownText StripMnemonic(std::string_view text) {
  ShownText shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != '&' && shown.mnemonic < 0)
        shown.mnemonic = static_cast<int>(shown.text.size());
    }
    shown.text += text[i];
  }
  return shown;
}

char MnemonicOf(std::string_view text) {
  ShownText shown = StripMnemonic(text);
  if (shown.mnemonic < 0) return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(shown.text[shown.mnemonic])));
}

}  // namespace win
