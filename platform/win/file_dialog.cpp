#include "platform/win/file_dialog.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/file_helpers.h"
#include "platform/win/dialog_template.h"
#include "platform/win/display/display.h"
#include "platform/win/text_layout.h"

namespace win {
namespace {

constexpr std::size_t kMaxPath = 255;

// ---- Names that a DOS path cannot hold ----
//
// A host name may hold what no DOS name can: a control character, which would break the line
// that keeps the path (and the list that shows it), or a backslash, which a DOS path reads as
// the end of a folder's name, so that the path would lead to another file (`a\b.txt` to the
// file b.txt in a folder a). The lists show such a name escaped, and the dialog refuses it
// however it is reached: its row, its shown form typed, a path through a link to it.

constexpr std::string_view kHoldsControlCharacter =
    "The name of the file, or of a folder on its way, holds a control character (listed as "
    "\\r, \\n, \\t, or \\x and its code), which a DOS path cannot hold.\rPlease rename it, "
    "or choose another file.";
constexpr std::string_view kHoldsBackslash =
    "The name of the file, or of a folder on its way, holds a backslash (listed as \\\\), "
    "which a DOS path reads as the end of a folder's name: the path would lead to another "
    "file.\rPlease rename it, or choose another file.";

std::optional<std::string_view> WhyNoDosName(std::string_view host_name) {
  if (HoldsControlCharacter(host_name)) return kHoldsControlCharacter;
  if (host_name.find('\\') != std::string_view::npos) return kHoldsBackslash;
  return std::nullopt;
}

// A host name as the lists show it: a backslash doubled, a control character as \r, \n, \t or
// \x and two hexadecimal digits; every other byte as it is (UTF-8 included).
std::string ShownName(std::string_view name) {
  std::string shown;
  for (char c : name) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      shown += "\\\\";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (byte < ' ' || byte == 0x7F) {
      constexpr char kDigits[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += kDigits[byte >> 4];
      shown += kDigits[byte & 0xF];
    } else {
      shown += c;
    }
  }
  return shown;
}

// A typed path as a message names it (a line of its own in the box): its control characters
// shown as the lists show them, its backslashes left as the separators they are.
std::string ShownPath(std::string_view path) {
  std::string shown;
  for (char c : path) shown += c == '\\' ? std::string(1, c) : ShownName(std::string_view(&c, 1));
  return shown;
}

// The host name whose listed form `text` is, when the list showed something escaped in it;
// nothing for a plain name or a path.
std::optional<std::string> NameShownAs(std::string_view text) {
  if (text.find('\\') == std::string_view::npos) return std::nullopt;
  std::string name;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      c = text[++i];
      if (c == 'r') c = '\r';
      if (c == 'n') c = '\n';
      if (c == 't') c = '\t';
      unsigned code = 0;
      if (c == 'x' && i + 2 < text.size() &&
          std::from_chars(text.data() + i + 1, text.data() + i + 3, code, 16).ptr ==
              text.data() + i + 3) {
        c = static_cast<char>(code);
        i += 2;
      }
    }
    name += c;
  }
  // Only the form the list gives: "sub\notes" is a path, not an escaped name.
  if (ShownName(name) != text) return std::nullopt;
  return name;
}

// Why the text, typed or chosen from a list, names an entry of the current directory that no
// DOS path can hold; nothing when it does not.
std::optional<std::string_view> WhyListedNameRefused(std::string_view text) {
  std::optional<std::string> name = NameShownAs(text);
  if (!name) return std::nullopt;
  int error = dos::kOk;
  std::optional<std::string> folder = dos::HostPathOf(dos::CurrentDir(), &error);
  struct stat status {};
  if (!folder || lstat((*folder + "/" + *name).c_str(), &status) != 0) return std::nullopt;
  return WhyNoDosName(*name);
}

// Why the canonical DOS path of the file at `host` does not lead back to it; nothing when it
// does. Taken from the file's real place, so a link to such a name is refused too.
std::optional<std::string_view> WhyPathRefused(std::string_view dos_path, const std::string& host) {
  if (HoldsControlCharacter(dos_path)) return kHoldsControlCharacter;
  // The path leads back to the file, or to its folder when the file is still to be made.
  std::string there = host;
  std::string back = std::string(dos_path);
  struct stat chosen {};
  if (stat(there.c_str(), &chosen) != 0) {
    there = there.substr(0, there.rfind('/') + 1);
    back = back.substr(0, back.rfind('\\') + 1);
    if (stat(there.c_str(), &chosen) != 0) return std::nullopt;
  }
  int error = dos::kOk;
  std::optional<std::string> reached = dos::HostPathOf(back, &error);
  struct stat status {};
  if (reached && stat(reached->c_str(), &status) == 0 && status.st_dev == chosen.st_dev &&
      status.st_ino == chosen.st_ino) {
    return std::nullopt;
  }
  return kHoldsBackslash;
}

// ---- What the dialog does with a typed name ----

enum class Outcome { kChosen, kOpenedDirectory, kStayed };

// Strips spaces only, not tabs, and returns a view into the caller's text, which must outlive it.
// For "  A.TXT " the first kept index is 2 and the last 6, so 6 - 2 + 1 = 5 characters remain.
// Text of nothing but spaces gives an empty view.
std::string_view Trimmed(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Caption(const OPENFILENAME& dialog) {
  return dialog.lpstrTitle && *dialog.lpstrTitle ? dialog.lpstrTitle : "Open";
}

// The dialog stays open after the message; the user corrects the name or goes elsewhere.
Outcome Refuse(const OPENFILENAME& dialog, HWND owner, std::string_view name,
               std::string_view reason) {
  std::string text = ShownPath(name) + "\r" + std::string(reason);
  MessageBox(owner, text.c_str(), Caption(dialog).c_str(), MB_OK | MB_ICONEXCLAMATION);
  return Outcome::kStayed;
}

constexpr std::string_view kFileNotFound =
    "File not found.\rPlease verify that the correct file name was given.";
constexpr std::string_view kPathNotFound =
    "Path not found.\rPlease verify that the correct path was given.";
constexpr std::string_view kDriveMissing =
    "The drive is not ready.\rInsert the disk or connect the drive, and try again.";
constexpr std::string_view kAmbiguous =
    "Several names here differ from this one only in case.\rPlease type the name exactly as "
    "it is written.";

// Why a typed path names nothing, in the user's words.
std::string_view ReasonFor(int error) {
  switch (error) {
    case dos::kInvalidDrive:
      return kDriveMissing;
    case dos::kAmbiguousName:
      return kAmbiguous;
    default:
      return kPathNotFound;
  }
}

// The longest path the caller can take: 255 bytes, or less when its buffer is smaller.
std::size_t PathLimit(const OPENFILENAME& dialog) {
  // One byte is kept for the closing zero: a buffer of 128 allows 127 characters, one of 300 is
  // held to 255. The subtraction is unsigned, so nMaxFile must not be 0; GetOpenFileName turns
  // that away before anything gets here.
  return std::min<std::size_t>(kMaxPath, dialog.nMaxFile - 1);
}

Outcome RefuseTooLong(const OPENFILENAME& dialog, HWND owner, std::string_view name) {
  std::string reason = "The path is too long.\rPlease choose a file whose path has at most " +
                       std::to_string(PathLimit(dialog)) + " characters.";
  return Refuse(dialog, owner, name, reason);
}

// Changes the current drive and directory, or says why it cannot.
bool OpenDirectory(const OPENFILENAME& dialog, HWND owner, std::string_view path) {
  dos::ChangeDir(path);
  int error = dos::IoResult();
  if (error == dos::kOk) return true;
  Refuse(dialog, owner, path, ReasonFor(error));
  return false;
}

// The caller's buffer holds the text and its zero: PathLimit saw to that.
void Store(char* buffer, std::string_view text) {
  // A string_view carries no closing zero of its own, so it is written separately. The buffer
  // needs text.size() + 1 bytes.
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
}

// The host path of a typed path; nothing, after a message that names `name`, when its drive or
// a folder on its way is not there.
std::optional<std::string> HostOrRefuse(const OPENFILENAME& dialog, HWND owner,
                                        std::string_view path, std::string_view name) {
  int error = dos::kOk;
  std::optional<std::string> host = dos::HostPathOf(path, &error);
  if (!host) Refuse(dialog, owner, name, ReasonFor(error));
  return host;
}

bool IsFolder(const std::string& host) {
  struct stat status {};
  return stat(host.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

Outcome Choose(OPENFILENAME& dialog, std::string_view path) {
  Store(dialog.lpstrFile, path);
  if (dialog.lpstrFileTitle) {
    std::string_view title = path.substr(path.rfind('\\') + 1);
    if (title.size() < dialog.nMaxFileTitle) Store(dialog.lpstrFileTitle, title);
  }
  return Outcome::kChosen;
}

Outcome TakeFolder(OPENFILENAME& dialog, HWND owner, std::string_view name);
Outcome TakePattern(OPENFILENAME& dialog, HWND owner, std::string_view name);

Outcome TakeTypedName(OPENFILENAME& dialog, HWND owner, std::string_view typed) {
  std::string_view name = Trimmed(typed);
  if (dialog.Flags & OFN_CHOOSEFOLDER) return TakeFolder(dialog, owner, name);
  if (name.empty()) return Outcome::kStayed;
  if ((dialog.Flags & OFN_ALLOWPATTERN) && HoldsPattern(name)) {
    return TakePattern(dialog, owner, name);
  }
  if (std::optional<std::string_view> reason = WhyListedNameRefused(name)) {
    return Refuse(dialog, owner, name, *reason);
  }
  if (name.size() > kMaxPath) return RefuseTooLong(dialog, owner, name);
  std::optional<std::string> host = HostOrRefuse(dialog, owner, name, name);
  if (!host) return Outcome::kStayed;
  struct stat status {};
  bool exists = stat(host->c_str(), &status) == 0;
  if (exists && S_ISDIR(status.st_mode)) {
    return OpenDirectory(dialog, owner, name) ? Outcome::kOpenedDirectory : Outcome::kStayed;
  }
  // Only a regular file is a file: a device or a pipe is never one, new or not.
  if (exists ? !S_ISREG(status.st_mode) : (dialog.Flags & OFN_FILEMUSTEXIST) != 0) {
    return Refuse(dialog, owner, name, kFileNotFound);
  }
  std::string path = dos::DosPathOf(*host);
  if (path.size() > PathLimit(dialog)) return RefuseTooLong(dialog, owner, path);
  if (std::optional<std::string_view> reason = WhyPathRefused(path, *host)) {
    return Refuse(dialog, owner, name, *reason);
  }
  return Choose(dialog, path);
}

// ---- The dialog on the screen ----

constexpr int kDirectoryLabel = 1088;
constexpr int kFileTypeLabel = 1089;
constexpr int kFileList = 1120;
constexpr int kDirectoryList = 1121;
constexpr int kDriveList = 1122;
constexpr int kNameField = 1152;

constexpr DWORD kControl = WS_CHILD | WS_VISIBLE;
// LBS_NOTIFY makes a list report selections and double clicks, which FileDlgProc depends on. There
// is no LBS_SORT, so rows stay in the order FillList adds them and SortNames decides what the user
// sees.
constexpr DWORD kList = kControl | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP;

// The name field is the first tab stop, so that it has the focus when the dialog opens.
constexpr ControlTemplate kControls[] = {
    {kDirectoryLabel, kStaticClass, kControl | SS_LEFT, 6, 4, 236, 8, ""},
    {-1, kStaticClass, kControl | SS_LEFT, 6, 16, 104, 8, "File &name:"},
    {kNameField, kEditClass, kControl | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 6, 26, 104, 12,
     ""},
    {kFileList, kListBoxClass, kList | LBS_SORT, 6, 40, 104, 56, ""},
    {-1, kStaticClass, kControl | SS_LEFT, 116, 16, 80, 8, "&Directories:"},
    // "[..]" sorts before every name that starts with a letter or digit.
    {kDirectoryList, kListBoxClass, kList | LBS_SORT, 116, 26, 80, 44, ""},
    {-1, kStaticClass, kControl | SS_LEFT, 116, 72, 80, 8, "Dri&ves:"},
    {kDriveList, kListBoxClass, kList, 116, 82, 80, 24, ""},
    {IDOK, kButtonClass, kControl | BS_DEFPUSHBUTTON | WS_TABSTOP, 202, 26, 40, 14, "OK"},
    {IDCANCEL, kButtonClass, kControl | BS_PUSHBUTTON | WS_TABSTOP, 202, 44, 40, 14, "Cancel"},
    {kFileTypeLabel, kStaticClass, kControl | SS_LEFT, 6, 100, 236, 8, ""},
};

// The position 0, 0 is only provisional: CentreOnScreen moves the window during WM_INITDIALOG.
constexpr DialogTemplate kFileDialogTemplate[] = {
    {"MIRRABEL_OPENFILE",
     WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 248, 112,
     "", "Open", "MS Sans Serif", 8, kControls},
};

// The dialog being shown: one at a time, for the dialog procedure.
OPENFILENAME* shown = nullptr;

struct FileType {
  std::string description;
  std::vector<std::string> patterns;
};

// The filter pair that nFilterIndex names (the first one for 0 or a number past the end).
FileType ChosenFileType(const OPENFILENAME& dialog) {
  // Stays in force when the caller gives no filter or an empty one.
  FileType chosen{"All Files", {"*.*"}};
  const char* pair = dialog.lpstrFilter;
  for (DWORD index = 1; pair && *pair; ++index) {
    const char* patterns = pair + std::strlen(pair) + 1;
    // The first pair is always taken and a later one replaces it if its number matches. With two
    // pairs, index 2 ends on the second, while 0 or 9 leaves the first.
    if (index == 1 || index == dialog.nFilterIndex) {
      chosen.description = pair;
      chosen.patterns.clear();
      std::string_view rest = patterns;
      while (!rest.empty()) {
        // For "*.txt; *.doc" the first end is 5 and 6 characters are dropped, leaving " *.doc",
        // which is trimmed. The last pattern has no semicolon, so both minimums stop at the end of
        // the text.
        std::size_t end = std::min(rest.find(';'), rest.size());
        if (!Trimmed(rest.substr(0, end)).empty()) {
          chosen.patterns.emplace_back(Trimmed(rest.substr(0, end)));
        }
        rest.remove_prefix(std::min(end + 1, rest.size()));
      }
    }
    if (!*patterns) break;
    pair = patterns + std::strlen(patterns) + 1;
  }
  return chosen;
}

// DOS patterns: "*.*" takes every name, a name without a dot included.
bool Matches(const FileType& type, const std::string& name) {
  return std::ranges::any_of(type.patterns, [&](const std::string& pattern) {
    return pattern == "*.*" || fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
  });
}

void FillList(HWND window, int id, std::vector<std::string> lines) {
  SetListBoxLines(GetDlgItem(window, id), std::move(lines));
}

// The letters of the drives there are: C:, and every drive the file services know a link for
// (a drive whose disk is out is listed, and says so when it is chosen).
std::vector<std::string> DriveLines() {
  constexpr int kDriveC = 3;
  std::vector<int> drives = dos::LinkedDrives();
  drives.insert(std::ranges::upper_bound(drives, kDriveC), kDriveC);
  std::vector<std::string> lines;
  for (int drive : drives) {
    lines.push_back(std::string("[-") + static_cast<char>('a' + drive - 1) + "-]");
  }
  return lines;
}

// What a folder holds, as the dialog lists it: the names of its files and of its folders
// (".." included where it has one), symbolic links followed.
struct FolderListing {
  std::string host_path;
  struct stat status {};  // the folder's own, as it was when it was read
  std::vector<std::string> files;
  std::vector<std::string> folders;
  bool settled = false;  // read whole from a folder left alone before, so it may answer again
};

// The folder read last. The destination dialog opens where the source dialog was left, so the
// same folder, which may hold tens of thousands of files, comes twice in a row.
std::optional<FolderListing> last_listing;

// Each change to a folder's names gives it a new modification time, but a change within the
// file system's grain of time after the folder was read could leave the time as it was; so a
// listing is taken again unless the folder had been left alone for a while before it was read.
constexpr std::time_t kSettledSeconds = 2;

bool SameMoment(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool StillAsListed(const FolderListing& listing, const std::string& host_path,
                   const struct stat& status) {
  return listing.host_path == host_path && listing.status.st_dev == status.st_dev &&
         listing.status.st_ino == status.st_ino &&
         SameMoment(listing.status.st_mtim, status.st_mtim) &&
         SameMoment(listing.status.st_ctim, status.st_ctim);
}

// Reads the folder, or answers from the last reading while the folder is as it was then.
// Ctrl+C stops a long reading at once: the program ends at the next turn of its loop.
const FolderListing* ListFolder(const std::string& host_path) {
  struct stat status {};
  if (stat(host_path.c_str(), &status) != 0) return nullptr;
  if (last_listing && last_listing->settled && StillAsListed(*last_listing, host_path, status)) {
    return &*last_listing;
  }
  DIR* entries = opendir(host_path.c_str());
  if (entries == nullptr) return nullptr;
  const std::time_t began = std::time(nullptr);
  FolderListing listing{host_path, status, {}, {}, false};
  while (dirent* entry = readdir(entries)) {
    if (dos::PendingSignal() != 0) break;
    std::string_view name = entry->d_name;
    if (name == ".") continue;
    // Only a link, or a name whose kind the file system does not tell, is asked about.
    unsigned char kind = entry->d_type;
    if (kind == DT_LNK || kind == DT_UNKNOWN) {
      struct stat target {};
      if (fstatat(dirfd(entries), entry->d_name, &target, 0) != 0) continue;
      kind = S_ISDIR(target.st_mode) ? DT_DIR : S_ISREG(target.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (kind == DT_DIR) listing.folders.emplace_back(name);
    if (kind == DT_REG) listing.files.emplace_back(name);
  }
  // In the order the list shows them, so that a listing that answers again is not sorted again.
  SortAsListed(listing.files);
  listing.settled = dos::PendingSignal() == 0 && began - status.st_mtim.tv_sec >= kSettledSeconds;
  closedir(entries);
  last_listing = std::move(listing);
  return &*last_listing;
}

constexpr std::string_view kChooseAFolder =
    "This is a file, and a folder is asked for.\rType the folder's path ending in \\, or open "
    "the folder and press OK with the name left empty.";

// The folder's path as the dialog returns a folder: canonical, with one trailing backslash.
std::string FolderPath(const std::string& host) {
  std::string path = dos::DosPathOf(host);
  if (!path.ends_with('\\')) path += '\\';
  return path;
}

Outcome TakeFolder(OPENFILENAME& dialog, HWND owner, std::string_view name) {
  std::string current = dos::CurrentDir();
  std::string_view folder = name.empty() ? std::string_view(current) : name;
  bool as_folder = name.empty() || name.ends_with('\\');
  if (folder.size() > kMaxPath) return RefuseTooLong(dialog, owner, folder);
  std::optional<std::string> host = HostOrRefuse(dialog, owner, folder, name);
  if (!host) return Outcome::kStayed;
  bool is_folder = IsFolder(*host);
  if (!as_folder && is_folder) {
    return OpenDirectory(dialog, owner, folder) ? Outcome::kOpenedDirectory : Outcome::kStayed;
  }
  if (!is_folder) {
    struct stat status {};
    bool is_file = stat(host->c_str(), &status) == 0 && S_ISREG(status.st_mode);
    return Refuse(dialog, owner, name, is_file && !as_folder ? kChooseAFolder : kPathNotFound);
  }
  std::string path = FolderPath(*host);
  if (path.size() > PathLimit(dialog)) return RefuseTooLong(dialog, owner, path);
  if (std::optional<std::string_view> reason =
          WhyPathRefused(path.substr(0, path.size() - 1), *host)) {
    return Refuse(dialog, owner, path, *reason);
  }
  return Choose(dialog, path);
}

// The folder part of a typed pattern, with its trailing backslash ("" for the current folder),
// and the pattern.
std::pair<std::string_view, std::string_view> SplitPattern(std::string_view path) {
  std::size_t slash = path.rfind('\\');
  if (slash == std::string_view::npos) return {{}, path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

Outcome TakePattern(OPENFILENAME& dialog, HWND owner, std::string_view name) {
  auto [folder, pattern] = SplitPattern(name);
  std::string current = dos::CurrentDir();
  std::optional<std::string> host =
      HostOrRefuse(dialog, owner, folder.empty() ? current : folder, name);
  if (!host) return Outcome::kStayed;
  if (!IsFolder(*host)) return Refuse(dialog, owner, name, kPathNotFound);
  std::string path = FolderPath(*host) + std::string(pattern);
  if (path.size() > PathLimit(dialog)) return RefuseTooLong(dialog, owner, path);
  if (HoldsControlCharacter(path)) return Refuse(dialog, owner, name, kHoldsControlCharacter);
  if (FilesMatching(path).paths.empty()) return Refuse(dialog, owner, name, kFileNotFound);
  return Choose(dialog, path);
}

void ShowCurrentDirectory(HWND window, const FileType& type) {
  constexpr int kShown = 58;  // the label's width in cells
  SetDlgItemText(window, kDirectoryLabel, ShortenPath(dos::CurrentDir(), kShown).c_str());

  std::vector<std::string> files, directories;
  int error = dos::kOk;
  std::string current = dos::CurrentDir();
  std::optional<std::string> host = dos::HostPathOf(current, &error);
  if (const FolderListing* listing = host ? ListFolder(*host) : nullptr) {
    for (const std::string& name : listing->folders) {
      if (name == ".." && current.size() <= 3) continue;
      directories.push_back("[" + ShownName(name) + "]");
    }
    for (const std::string& name : listing->files) {
      if (Matches(type, name)) files.push_back(ShownName(name));
    }
  }
  FillList(window, kFileList, std::move(files));
  FillList(window, kDirectoryList, std::move(directories));
  std::vector<std::string> drives = DriveLines();
  std::string shown_drive =
      std::string("[-") + static_cast<char>(std::tolower(static_cast<unsigned char>(current[0]))) +
      "-]";
  auto row = std::ranges::find(drives, shown_drive) - drives.begin();
  FillList(window, kDriveList, std::move(drives));
  SendDlgItemMessage(window, kDriveList, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

// Empty when no row is selected; OpenListed ignores an empty line, so Enter in a list without a
// selection does nothing.
std::string SelectedLine(HWND window, int id) {
  LRESULT row = SendDlgItemMessage(window, id, LB_GETCURSEL, 0, 0);
  if (row == LB_ERR) return {};
  LRESULT length = SendDlgItemMessage(window, id, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
  if (length <= 0) return {};
  // LB_GETTEXT writes a closing zero as well, hence the extra byte, which the resize below takes
  // off again.
  std::string line(static_cast<std::size_t>(length) + 1, '\0');
  SendDlgItemMessage(window, id, LB_GETTEXT, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(line.data()));
  line.resize(std::strlen(line.c_str()));
  return line;
}

// "[name]" opens the directory of that name, "[-x-]" the drive.
void OpenListed(HWND window, const std::string& line) {
  std::string path;
  if (line.size() == 5 && line.starts_with("[-")) {
    path = std::string(1, static_cast<char>(line[2] - 'a' + 'A')) + ":";
  } else if (line.size() > 2) {
    path = line.substr(1, line.size() - 2);
    if (std::optional<std::string_view> reason = WhyListedNameRefused(path)) {
      Refuse(*shown, window, path, *reason);
      return;
    }
  } else {
    return;
  }
  if (OpenDirectory(*shown, window, path)) ShowCurrentDirectory(window, ChosenFileType(*shown));
}

void FocusNameField(HWND window) {
  SetFocus(GetDlgItem(window, kNameField));
  SendDlgItemMessage(window, kNameField, EM_SETSEL, 0, -1);
}

void TakeNameField(HWND window) {
  // Much larger than kMaxPath, so that an overlong name arrives long enough to be refused instead
  // of being cut to a different, acceptable one.
  char typed[kMaxPath * 4 + 2] = {};
  GetDlgItemText(window, kNameField, typed, sizeof typed);
  switch (TakeTypedName(*shown, window, typed)) {
    case Outcome::kChosen:
      EndDialog(window, IDOK);
      break;
    case Outcome::kOpenedDirectory:
      // The typed name was relative to the directory just left; if it stayed, a second Enter would
      // look for it inside the new one.
      SetDlgItemText(window, kNameField, "");
      ShowCurrentDirectory(window, ChosenFileType(*shown));
      FocusNameField(window);
      break;
    case Outcome::kStayed:
      FocusNameField(window);
      break;
  }
}

void CentreOnScreen(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  // A dialog larger than the screen would get a negative position; zero keeps its top left corner
  // in view. SWP_NOSIZE makes the two zero sizes ignored.
  SetWindowPos(window, HWND_TOP, std::max(0, (GetSystemMetrics(SM_CXSCREEN) - width) / 2),
               std::max(0, (GetSystemMetrics(SM_CYSCREEN) - height) / 2), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER);
}

BOOL FileDlgProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowText(window, Caption(*shown).c_str());
      FileType type = ChosenFileType(*shown);
      std::string type_line = "Files of type: " + type.description;
      SetDlgItemText(window, kFileTypeLabel, type_line.c_str());
      SetDlgItemText(window, kNameField, shown->lpstrFile);
      ShowCurrentDirectory(window, type);
      CentreOnScreen(window);
      // TRUE lets the dialog manager set the focus itself, on the first tab stop.
      return TRUE;
    }
    case WM_COMMAND:
      switch (wparam) {
        case IDOK: {
          // Enter in a list opens what it shows; anywhere else it takes the typed name.
          HWND focus = GetFocus();
          if (focus == GetDlgItem(window, kDirectoryList)) {
            OpenListed(window, SelectedLine(window, kDirectoryList));
          } else if (focus == GetDlgItem(window, kDriveList)) {
            OpenListed(window, SelectedLine(window, kDriveList));
          } else {
            TakeNameField(window);
          }
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(window, IDCANCEL);
          return TRUE;
        case kFileList:
          if (HIWORD(lparam) == LBN_SELCHANGE || HIWORD(lparam) == LBN_DBLCLK) {
            SetDlgItemText(window, kNameField, SelectedLine(window, kFileList).c_str());
          }
          // The field was filled just above, so a double click takes the same path as choosing the
          // row and pressing OK.
          if (HIWORD(lparam) == LBN_DBLCLK) TakeNameField(window);
          return TRUE;
        case kDirectoryList:
        case kDriveList:
          if (HIWORD(lparam) == LBN_DBLCLK) {
            OpenListed(window, SelectedLine(window, static_cast<int>(wparam)));
          }
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

BOOL RunOnScreen(OPENFILENAME& dialog) {
  // The templates are installed once for the whole run, at the first dialog.
  static bool installed = false;
  if (!installed) InstallTemplates(kFileDialogTemplate);
  installed = true;
  dialog.lpstrFile[dialog.nMaxFile - 1] = '\0';  // the name the field starts with
  // The previous value is put back after DialogBox returns, so a dialog opened while another is up
  // does not leave the outer one without its record.
  OPENFILENAME* outer = std::exchange(shown, &dialog);
  int result = DialogBox(kProgramInstance, kFileDialogTemplate[0].name.data(), dialog.hwndOwner,
                         FileDlgProc);
  shown = outer;
  // Cancel and a dialog that could not be created both count as no choice.
  return result == IDOK ? TRUE : FALSE;
}

// ---- The scripted display's answers ----

BOOL RunScripted(OPENFILENAME& dialog, FileDialogRecord record, FileDialogAnswer answer) {
  while (true) {
    // The directory comes first because the file name is resolved against it.
    if (!answer.directory.empty()) OpenDirectory(dialog, dialog.hwndOwner, answer.directory);
    if (answer.cancel) return FALSE;
    if (TakeTypedName(dialog, dialog.hwndOwner, answer.file) == Outcome::kChosen) return TRUE;
    // The next question must report where the dialog now stands, since the answer just tried may
    // have opened a directory.
    record.start_directory = dos::CurrentDir();
    std::optional<FileDialogAnswer> next = CurrentDisplay().AnswerFileDialog(record);
    if (!next) return FALSE;  // a display does not turn from scripted to the screen midway
    answer = std::move(*next);
  }
}

}  // namespace

bool HoldsPattern(std::string_view path) {
  return SplitPattern(path).second.find_first_of("*?") != std::string_view::npos;
}

PatternMatches FilesMatching(std::string_view pattern_path) {
  PatternMatches matches;
  auto [folder, pattern] = SplitPattern(pattern_path);
  int error = dos::kOk;
  std::optional<std::string> host = dos::HostPathOf(folder, &error);
  const FolderListing* listing = host ? ListFolder(*host) : nullptr;
  if (listing == nullptr) return matches;
  FileType type{{}, {std::string(pattern)}};
  // Copied: a check below may read another folder, and with it replace the listing.
  std::vector<std::string> files = listing->files;
  for (const std::string& name : files) {
    if (!Matches(type, name)) continue;
    std::string file_host = *host + "/" + name;
    std::string path = dos::DosPathOf(file_host);
    if (WhyNoDosName(name) || path.size() > kMaxPath || WhyPathRefused(path, file_host)) {
      ++matches.refused;
    } else {
      matches.paths.push_back(std::move(path));
    }
  }
  return matches;
}

BOOL GetOpenFileName(OPENFILENAME* dialog) {
  if (!dialog || !dialog->lpstrFile || dialog->nMaxFile == 0) return FALSE;
  // Saved before the initial directory is applied, so that OFN_NOCHANGEDIR undoes that change as
  // well as the user's own moves.
  std::string start_directory = dos::CurrentDir();
  if (dialog->lpstrInitialDir && *dialog->lpstrInitialDir) {
    dos::ChangeDir(dialog->lpstrInitialDir);
    dos::IoResult();  // a missing initial directory leaves the dialog where it was
  }
  FileDialogRecord record{dialog->hwndOwner, Caption(*dialog), dialog->Flags, dos::CurrentDir()};
  std::optional<FileDialogAnswer> answer = CurrentDisplay().AnswerFileDialog(record);
  BOOL chosen =
      answer ? RunScripted(*dialog, std::move(record), std::move(*answer)) : RunOnScreen(*dialog);
  // Without this flag the program is left in the directory where the dialog ended, even after
  // Cancel.
  if (dialog->Flags & OFN_NOCHANGEDIR) {
    dos::ChangeDir(start_directory);
    dos::IoResult();
  }
  return chosen;
}

}  // namespace win
