/*
 * Measures, cuts and wraps text by the columns it takes on a terminal, not by its bytes.
 * CharacterAt alone decides how many bytes a character spans and how it shows; the measuring and
 * cutting functions step through a text by its answer, so their results agree. WrapText chains the
 * parts: it breaks the text into lines, makes each one showable, then wraps it. Nothing is kept
 * between calls, but the results follow the C locale in force at the time.
 */
#include "platform/win/text_layout.h"

#include <algorithm>
#include <cctype>
#include <cwchar>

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

// One character of a text as the screen shows it.
struct ShownCharacter {
  std::size_t bytes = 1;  // in the text
  char escape = 0;        // a control character: shown as ^ and this letter
  bool unknown = false;   // shown as '?'
  int columns = 1;
};

// `at` must lie inside the text, on the first byte of a character. Control characters are shown by
// adding '@': CR is 13, and 13 + 64 is 'M'.
ShownCharacter CharacterAt(std::string_view text, std::size_t at) {
  auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x20 || byte == 0x7F) {
    return {1, byte == 0x7F ? '?' : static_cast<char>(byte + '@'), false, 2};
  }
  if (byte < 0x80) return {};
  std::mbstate_t state{};
  wchar_t wide = 0;
  std::size_t length = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
  // mbrtowc reports a bad or cut-off sequence as -1 or -2, which as std::size_t exceed the bytes
  // left. Such a byte counts as one unknown character, so the callers' loops still move on.
  if (length == 0 || length > text.size() - at) return {1, 0, true, 1};
  int columns = wcwidth(wide);
  if (columns < 0) return {length, 0, true, 1};
  return {length, 0, false, columns};
}

}  // namespace

std::string ScreenText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    ShownCharacter character = CharacterAt(text, at);
    if (character.escape != 0) {
      shown += '^';
      shown += character.escape;
    } else if (character.unknown) {
      shown += '?';
    } else {
      shown.append(text.substr(at, character.bytes));
    }
    at += character.bytes;
  }
  return shown;
}

int TextColumns(std::string_view text) {
  int columns = 0;
  for (std::size_t at = 0; at < text.size();) {
    ShownCharacter character = CharacterAt(text, at);
    columns += character.columns;
    at += character.bytes;
  }
  return columns;
}

std::size_t BytesInColumns(std::string_view text, int columns) {
  int used = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    ShownCharacter character = CharacterAt(text, at);
    // A character of no columns passes this test even when the row is full, which keeps a
    // combining mark with its letter.
    if (used + character.columns > columns) break;
    used += character.columns;
    at += character.bytes;
  }
  return at;
}

std::size_t CharacterBytes(std::string_view text, std::size_t at) {
  return at < text.size() ? CharacterAt(text, at).bytes : 0;
}

std::size_t PreviousCharacter(std::string_view text, std::size_t at) {
  std::size_t previous = 0;
  // Characters differ in length, so the search walks from the start of the text; its cost grows
  // with `at`.
  for (std::size_t next = 0; next < at && next < text.size();) {
    previous = next;
    next += CharacterAt(text, next).bytes;
  }
  return previous;
}

std::string ColumnSlice(std::string_view shown, int first, int columns) {
  std::string slice;
  int column = 0;
  int end = first + columns;
  for (std::size_t at = 0; at < shown.size() && column < end;) {
    ShownCharacter character = CharacterAt(shown, at);
    int next = column + character.columns;
    if (column >= first && next <= end) {
      slice.append(shown.substr(at, character.bytes));
    } else if (next > first) {
      // Only the visible part of a cut character becomes blanks. With `first` 3, a wide character
      // on columns 2 and 3 leaves one blank.
      slice.append(static_cast<std::size_t>(std::min(next, end) - std::max(column, first)), ' ');
    }
    column = next;
    at += character.bytes;
  }
  return slice;
}

void AppendWrapped(std::vector<std::string>& rows, std::string_view line, int width,
                   WrapIndent indent) {
  int columns = std::max(width, 1);
  std::size_t leading = std::min(line.find_first_not_of(' '), line.size());
  std::size_t later_margin =
      indent == WrapIndent::kKept ? std::min(leading, static_cast<std::size_t>(columns / 2)) : 0;
  std::size_t margin = 0;  // the blanks before `rest` on its row
  std::string_view rest = line;
  bool wrapped = false;
  auto add_row = [&](std::string_view text) {
    std::string row(margin, ' ');
    row += text;
    rows.push_back(std::move(row));
  };
  while (static_cast<int>(margin) + TextColumns(rest) > columns) {
    std::size_t fits = BytesInColumns(rest, columns - static_cast<int>(margin));
    // The search includes the byte just after what fits: "ab cd" at width 2 finds the blank at 2
    // and gives "ab" whole. If only leading blanks come before the cut, the trimmed piece is empty
    // and the word is cut instead.
    std::size_t cut = rest.rfind(' ', fits);
    std::string_view piece = cut == std::string_view::npos
                                 ? std::string_view()
                                 : TrimTrailingBlanks(rest.substr(0, cut));
    if (piece.empty()) {  // no blank to break at: cut the word, taking at least one character
      // `fits` is 0 when a two-column character meets a one-column row. Taking it anyway lets the
      // loop end, at the price of a row that is too wide.
      cut = std::max(fits, CharacterBytes(rest, 0));
      piece = rest.substr(0, cut);
    }
    add_row(piece);
    rest.remove_prefix(cut);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    margin = later_margin;
    wrapped = true;
  }
  // A character wider than the row may have taken the last of the line.
  if (!rest.empty() || !wrapped) add_row(rest);
}

std::vector<std::string> WrapText(std::string_view text, int width) {
  std::vector<std::string> out;
  for (const std::string& line : BreakLines(text)) AppendWrapped(out, ScreenText(line), width);
  return out;
}

// With width 18, "A:\work\old\REPORT.DOC" keeps the head "A:\..." and has 12 columns left.
// "\old\REPORT.DOC" needs 15 and "\REPORT.DOC" 11, so the result is "A:\...\REPORT.DOC". A width
// with no room beyond the head drops the head.
std::string ShortenPath(std::string_view path, int width) {
  int room = std::max(width, 0);
  if (TextColumns(path) <= room) return std::string(path);
  std::size_t drive = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  if (drive != 0 && path.size() > 2 && path[2] == '\\') drive = 3;
  std::string head = std::string(path.substr(0, drive)) + "...";
  if (room <= TextColumns(head)) head.clear();
  int tail_room = room - TextColumns(head);
  // The longest tail that begins at a backslash and fits; a tail cut elsewhere starts between
  // two characters, never inside one.
  for (std::size_t cut = path.find('\\', drive); cut != std::string_view::npos;
       cut = path.find('\\', cut + 1)) {
    if (TextColumns(path.substr(cut)) <= tail_room) return head + std::string(path.substr(cut));
  }
  std::size_t cut = 0;
  while (cut < path.size() && TextColumns(path.substr(cut)) > tail_room) {
    cut += CharacterBytes(path, cut);
  }
  return head + std::string(path.substr(cut));
}

std::string ExpandTabs(std::string_view line, int stop) {
  std::string out;
  for (char c : line) {
    if (c != '\t') {
      out += c;
      continue;
    }
    // A tab gives at least one blank, so one standing on a stop goes to the next: with stops of 8,
    // "ab" gets 6 blanks and eight letters get 8. `stop` must not be 0.
    do {
      out += ' ';
    } while (out.size() % static_cast<std::size_t>(stop) != 0);
  }
  return out;
}

ShownText StripMnemonic(std::string_view text) {
  ShownText shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "&Save && E&xit" becomes "Save & Exit" with mnemonic 0: the first mark wins, and later ones
    // are only removed. An & at the very end has nothing to mark and stays in the text.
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
