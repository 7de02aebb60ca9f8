#include "platform/win/help.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/win/dialog_template.h"
#include "platform/win/display/display.h"
#include "platform/win/help_file.h"
#include "platform/win/remote_windows.h"
#include "platform/win/text_layout.h"

namespace win {
namespace {

// The places a help file named without a directory is looked for after the program's home:
// beside the installed program (its data folder, as seen from its own folder), wherever the
// installation was put, and then the source tree the program was built from.
constexpr const char* kInstalledHelpDirFromProgram = MIRRABEL_INSTALLED_HELP_DIR_FROM_PROGRAM;
constexpr const char* kBuiltHelpDir = MIRRABEL_SOURCE_HELP_DIR;

// The help window: a list of text rows of at most kTextWidth cells, and its buttons.
constexpr int kTextWidth = 62;
constexpr int kIndexButton = 102;

constexpr DWORD kControl = WS_CHILD | WS_VISIBLE;

constexpr ControlTemplate kHelpControls[] = {
    {kHelpTextList, kListBoxClass,
     kControl | LBS_NOTIFY | LBS_LINKS | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 2, 2, 260, 112, ""},
    {IDOK, kButtonClass, kControl | BS_DEFPUSHBUTTON | WS_TABSTOP, 4, 118, 50, 14, "&Open"},
    {kIndexButton, kButtonClass, kControl | BS_PUSHBUTTON | WS_TABSTOP, 60, 118, 50, 14, "&Index"},
    {IDCANCEL, kButtonClass, kControl | BS_PUSHBUTTON | WS_TABSTOP, 210, 118, 50, 14, "&Close"},
};

constexpr DialogTemplate kHelpTemplate[] = {
    {"MIRRABEL_HELP", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT,
     4, 8, 264, 136, kHelpWindowClass, "Help", "MS Sans Serif", 8, kHelpControls},
};

// A place the help window has shown: the index or a topic, with its current link and the
// first row in sight, so that going back finds it as it was left.
struct HelpPlace {
  std::optional<DWORD> topic;  // none: the index
  int link = -1;
  int top = 0;
};

// What the help window shows: the file it has read, where it is and the way it came.
struct HelpWindow {
  HelpFile file;
  HelpPlace place;
  std::vector<HelpPlace> back;
};
HelpWindow help;

// ---- Finding and reading the file ----

bool IsRegularFile(const std::string& host_path) {
  struct stat status {};
  return stat(host_path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The folder the running program's executable is in, or empty when it cannot be told.
std::string ProgramFolder() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : program.parent_path().string();
}

// The folders, as DOS paths, where a help file named without a drive or a directory is looked
// for, in order.
std::vector<std::string> HelpFolders() {
  std::vector<std::string> folders = {dos::HomeHostDir()};
  if (std::string program = ProgramFolder(); !program.empty()) {
    folders.push_back(program + "/" + kInstalledHelpDirFromProgram);
  }
  folders.push_back(kBuiltHelpDir);
  for (std::string& folder : folders) {
    std::string dos_path = "C:" + std::filesystem::path(folder).lexically_normal().string();
    std::ranges::replace(dos_path, '/', '\\');
    if (dos_path.size() > 3 && dos_path.back() == '\\') dos_path.pop_back();
    folder = dos_path;
  }
  return folders;
}

bool NamesItsFolder(std::string_view name) {
  return name.find_first_of(":\\") != std::string_view::npos;
}

// The host path of the help file. A name with a drive or a directory is a DOS path; a bare
// name is matched in each place without regard to case, as DOS names are.
std::optional<std::string> FindHelpFile(std::string_view name) {
  int error = dos::kOk;
  if (NamesItsFolder(name)) {
    std::optional<std::string> host = dos::HostPathOf(name, &error);
    return host && IsRegularFile(*host) ? host : std::nullopt;
  }
  for (const std::string& folder : HelpFolders()) {
    std::optional<std::string> host = dos::HostPathOf(folder + "\\" + std::string(name), &error);
    if (host && IsRegularFile(*host)) return host;
  }
  return std::nullopt;
}

// Where a help file that could not be opened was looked for, for the message that says so.
std::string LookedFor(std::string_view name) {
  if (NamesItsFolder(name)) return "";
  std::vector<std::string> folders = HelpFolders();
  std::string places;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    places += (i == 0 ? "" : i + 1 == folders.size() ? " and " : ", ") + folders[i];
  }
  return "  It was looked for in " + places + ".";
}

// The file's text, at most one byte past what the parser takes; nothing when it cannot be
// read. It is opened without blocking and only as a regular file.
std::optional<std::string> ReadHelpFile(const std::string& host_path) {
  int fd = open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  std::optional<std::string> text;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    text.emplace();
    char block[65536];
    while (text && text->size() <= kMaxHelpFileBytes) {
      ssize_t got = read(fd, block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) text.reset();
      if (got <= 0) break;
      text->append(block, static_cast<std::size_t>(got));
    }
  }
  close(fd);
  return text;
}

// ---- The help window ----

// A line of the index or a topic as rows of the window; an indented line keeps its indent.
void AppendRows(std::vector<std::string>& rows, std::string_view line) {
  AppendWrapped(rows, line, kTextWidth, WrapIndent::kKept);
}

// The rows of a text as the window shows it: lines that start with a letter flow together
// into paragraphs wrapped to the window, while an empty line ends a paragraph and an indented
// line (a table row, a command to type) keeps its place.
std::vector<std::string> Flowed(const std::vector<std::string>& lines) {
  std::vector<std::string> rows;
  std::string paragraph;
  auto end_paragraph = [&] {
    if (!paragraph.empty()) AppendRows(rows, paragraph);
    paragraph.clear();
  };
  for (const std::string& line : lines) {
    if (line.empty() || line.front() == ' ') {
      end_paragraph();
      AppendRows(rows, line);
    } else {
      paragraph += (paragraph.empty() ? "" : " ") + line;
    }
  }
  end_paragraph();
  return rows;
}

// A topic's title as the text names it, to be a link: in double quotes, as in
// (see "Adding links").
std::string Quoted(const std::string& title) {
  return "\"" + title + "\"";
}

// The quoted title with its blanks made bytes that are no blank but take a blank's one column,
// so that wrapping never breaks a link in two.
std::string Protected(const std::string& quoted) {
  std::string kept = quoted;
  std::ranges::replace(kept, ' ', '\xA0');
  return kept;
}

// Every `from` in `text` made `to`, which is as long.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1)) {
    text.replace(at, from.size(), to);
  }
}

// The rows of a topic's text (Flowed), with every quoted title of a topic on one row.
std::vector<std::string> WrappedWithLinks(std::vector<std::string> lines) {
  for (std::string& line : lines) {
    for (const HelpTopic& topic : help.file.topics) {
      ReplaceAll(line, Quoted(topic.title), Protected(Quoted(topic.title)));
    }
  }
  std::vector<std::string> rows = Flowed(lines);
  for (std::string& row : rows) {
    for (const HelpTopic& topic : help.file.topics) {
      ReplaceAll(row, Protected(Quoted(topic.title)), Quoted(topic.title));
    }
  }
  return rows;
}

// The links of a topic's rows: every title of a topic in double quotes, in the order of the
// text.
std::vector<TextLink> LinksIn(const std::vector<std::string>& rows) {
  std::vector<TextLink> links;
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    const std::string& text = rows[static_cast<std::size_t>(row)];
    for (const HelpTopic& topic : help.file.topics) {
      std::string quoted = Quoted(topic.title);
      for (std::size_t at = text.find(quoted); at != std::string::npos;
           at = text.find(quoted, at + quoted.size())) {
        links.push_back({row, TextColumns(text.substr(0, at)), TextColumns(quoted), topic.context});
      }
    }
  }
  std::ranges::sort(links, [](const TextLink& a, const TextLink& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  return links;
}

std::string TopicTitle(const HelpTopic& topic) {
  return topic.title.empty() ? "Topic " + std::to_string(topic.context) : topic.title;
}

// Shows a place: the index lists every topic's title after its text, each a link; a topic's
// text links the topics it names.
void Show(HWND window, const HelpPlace& place) {
  const HelpTopic* topic = place.topic ? help.file.FindTopic(*place.topic) : nullptr;
  std::vector<std::string> rows;
  std::vector<TextLink> links;
  std::string title;
  if (topic != nullptr) {
    rows = WrappedWithLinks(topic->lines);
    links = LinksIn(rows);
    title = topic->title;
  } else {
    rows = Flowed(help.file.index_lines);
    for (const HelpTopic& listed : help.file.topics) {
      std::string name = TopicTitle(listed);
      links.push_back({static_cast<int>(rows.size()), 2, TextColumns(name), listed.context});
      AppendRows(rows, "  " + name);
    }
    title = help.file.index_title;
  }
  help.place = {topic != nullptr ? place.topic : std::nullopt, place.link, place.top};
  SetWindowText(window, title.empty() ? "Help" : title.c_str());
  HWND list = GetDlgItem(window, kHelpTextList);
  SetListBoxLines(list, std::move(rows));
  SetListLinks(list, std::move(links), place.top);
  SetCurrentLink(list, place.link);
}

// Goes on to a place, and remembers the one it leaves for Backspace.
void GoTo(HWND window, const HelpPlace& place) {
  HelpPlace leaving = help.place;
  HWND list = GetDlgItem(window, kHelpTextList);
  leaving.link = GetCurrentLink(list);
  leaving.top = static_cast<int>(SendMessage(list, LB_GETTOPINDEX, 0, 0));
  help.back.push_back(leaving);
  Show(window, place);
}

void OpenCurrentLink(HWND window) {
  TextLink link;
  if (GetCurrentLink(GetDlgItem(window, kHelpTextList), &link) < 0) {
    MessageBeep(0);
    return;
  }
  GoTo(window, {link.data, -1, 0});
}

void GoBack(HWND window) {
  if (help.back.empty()) {
    MessageBeep(0);
    return;
  }
  HelpPlace place = help.back.back();
  help.back.pop_back();
  Show(window, place);
}

BOOL HelpDlgProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      switch (wparam) {
        case IDOK:
          OpenCurrentLink(window);
          return TRUE;
        case kIndexButton:
          GoTo(window, {});
          return TRUE;
        case IDCANCEL:
          DestroyWindow(window);
          return TRUE;
        case kHelpTextList:
          if (HIWORD(lparam) == LBN_DBLCLK) OpenCurrentLink(window);
          if (HIWORD(lparam) == LBN_BACK) GoBack(window);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

// The one help window, found by its class; never a first copy's window.
HWND ExistingHelpWindow() {
  HWND found = FindWindow(kHelpWindowClass, nullptr);
  return found == kRemoteWindow ? kNoWindow : found;
}

// The help window, brought back when it is there, created when not; kNoWindow when it cannot
// be created.
HWND OpenHelpWindow() {
  if (HWND open = ExistingHelpWindow()) {
    if (IsIconic(open)) ShowWindow(open, SW_RESTORE);
    return open;
  }
  static bool installed = false;
  if (!installed) InstallTemplates(kHelpTemplate);
  installed = true;
  WNDCLASS window_class;
  window_class.lpfnWndProc = DefDlgProc;
  window_class.cbWndExtra = DLGWINDOWEXTRA;
  window_class.hInstance = kProgramInstance;
  window_class.hIcon = LoadIcon(0, IDI_APPLICATION);
  window_class.hCursor = LoadCursor(0, IDC_ARROW);
  window_class.hbrBackground = GetStockObject(LTGRAY_BRUSH);
  window_class.lpszClassName = kHelpWindowClass;
  RegisterClass(&window_class);  // 0 when an earlier help window registered it
  HWND created =
      CreateDialog(kProgramInstance, kHelpTemplate[0].name.data(), kNoWindow, HelpDlgProc);
  // In the middle of the screen, over the dialog that asked; the screen keeps its title bar in
  // sight where it is too small for all of it.
  RECT rect;
  if (GetWindowRect(created, &rect)) {
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    SetWindowPos(created, kNoWindow, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  return created;
}

void Tell(HWND window, const std::string& text) {
  MessageBox(window, text.c_str(), "Help", MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

BOOL WinHelp(HWND window, const char* file, UINT command, DWORD data) {
  std::string name = file ? file : "";
  CurrentDisplay().RecordHelp({window, name, command, data});
  if (command == HELP_QUIT) {
    if (HWND open = ExistingHelpWindow()) DestroyWindow(open);
    return TRUE;
  }
  if (command != HELP_CONTEXT && command != HELP_INDEX) return FALSE;

  std::optional<std::string> host = FindHelpFile(name);
  std::optional<std::string> text = host ? ReadHelpFile(*host) : std::nullopt;
  if (!text) {
    Tell(window, "Cannot open the help file " + name + "." + LookedFor(name));
    return FALSE;
  }
  HelpFile parsed = ParseHelpFile(*text);
  if (parsed.damaged) {
    Tell(window, "The help file " + name + " is damaged.  Help shows what could be read of it.");
  }
  bool has_topic = command == HELP_CONTEXT && parsed.FindTopic(data);
  if (command == HELP_CONTEXT && !has_topic && !parsed.damaged) {
    Tell(window, "The help file " + name + " has no topic " + std::to_string(data) +
                     ".  Help shows its index.");
  }
  HWND help_window = OpenHelpWindow();
  if (help_window == kNoWindow) return FALSE;
  help.file = std::move(parsed);
  help.back.clear();
  Show(help_window, {has_topic ? std::optional<DWORD>(data) : std::nullopt, -1, 0});
  return TRUE;
}

}  // namespace win
