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
    {kHelpTextList, kListBoxClass, kControl | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 2,
     2, 260, 112, ""},
    {IDOK, kButtonClass, kControl | BS_DEFPUSHBUTTON | WS_TABSTOP, 4, 118, 50, 14, "&Open"},
    {kIndexButton, kButtonClass, kControl | BS_PUSHBUTTON | WS_TABSTOP, 60, 118, 50, 14, "&Index"},
    {IDCANCEL, kButtonClass, kControl | BS_PUSHBUTTON | WS_TABSTOP, 210, 118, 50, 14, "&Close"},
};

constexpr DialogTemplate kHelpTemplate[] = {
    {"MIRRABEL_HELP", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT,
     4, 8, 264, 136, kHelpWindowClass, "Help", "MS Sans Serif", 8, kHelpControls},
};

// What the help window shows: the file it has read and, for the index, which row names which
// topic.
struct HelpWindow {
  HelpFile file;
  std::vector<std::optional<DWORD>> row_topics;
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

// The host path of the help file. A name with a drive or a directory is a DOS path; a bare
// name is matched in each place without regard to case, as DOS names are.
std::optional<std::string> FindHelpFile(std::string_view name) {
  int error = dos::kOk;
  if (name.find_first_of(":\\") != std::string_view::npos) {
    std::optional<std::string> host = dos::HostPathOf(name, &error);
    return host && IsRegularFile(*host) ? host : std::nullopt;
  }
  std::vector<std::string> folders = {dos::HomeHostDir()};
  if (std::string program = ProgramFolder(); !program.empty()) {
    folders.push_back(program + "/" + kInstalledHelpDirFromProgram);
  }
  folders.push_back(kBuiltHelpDir);
  for (std::string folder : folders) {
    std::ranges::replace(folder, '/', '\\');
    std::optional<std::string> host =
        dos::HostPathOf("C:" + folder + "\\" + std::string(name), &error);
    if (host && IsRegularFile(*host)) return host;
  }
  return std::nullopt;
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

void ShowRows(HWND window, const std::string& title, const std::vector<std::string>& rows) {
  SetWindowText(window, title.empty() ? "Help" : title.c_str());
  SendDlgItemMessage(window, kHelpTextList, LB_RESETCONTENT, 0, 0);
  for (const std::string& row : rows) {
    SendDlgItemMessage(window, kHelpTextList, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(row.c_str()));
  }
}

void ShowIndex(HWND window) {
  std::vector<std::string> rows = Flowed(help.file.index_lines);
  help.row_topics.assign(rows.size(), std::nullopt);
  for (const HelpTopic& topic : help.file.topics) {
    std::string title =
        topic.title.empty() ? "Topic " + std::to_string(topic.context) : topic.title;
    AppendRows(rows, "  " + title);
    help.row_topics.resize(rows.size());
    help.row_topics[rows.size() - 1] = topic.context;
  }
  ShowRows(window, help.file.index_title, rows);
}

void ShowTopic(HWND window, const HelpTopic& topic) {
  std::vector<std::string> rows = Flowed(topic.lines);
  help.row_topics.assign(rows.size(), std::nullopt);
  ShowRows(window, topic.title, rows);
}

void OpenSelectedTopic(HWND window) {
  LRESULT row = SendDlgItemMessage(window, kHelpTextList, LB_GETCURSEL, 0, 0);
  if (row == LB_ERR || static_cast<std::size_t>(row) >= help.row_topics.size()) return;
  std::optional<DWORD> context = help.row_topics[static_cast<std::size_t>(row)];
  if (const HelpTopic* topic = context ? help.file.FindTopic(*context) : nullptr) {
    ShowTopic(window, *topic);
  }
}

BOOL HelpDlgProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      switch (wparam) {
        case IDOK:
          OpenSelectedTopic(window);
          return TRUE;
        case kIndexButton:
          ShowIndex(window);
          return TRUE;
        case IDCANCEL:
          DestroyWindow(window);
          return TRUE;
        case kHelpTextList:
          if (HIWORD(lparam) == LBN_DBLCLK) OpenSelectedTopic(window);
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
  return CreateDialog(kProgramInstance, kHelpTemplate[0].name.data(), kNoWindow, HelpDlgProc);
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
    Tell(window, "Cannot open the help file " + name + ".");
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
  if (has_topic) {
    ShowTopic(help_window, *help.file.FindTopic(data));
  } else {
    ShowIndex(help_window);
  }
  return TRUE;
}

}  // namespace win
