#include "ui/add_link.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/win/file_dialog.h"
#include "storage/home_files.h"
#include "storage/home_names.h"
#include "storage/links.h"
#include "storage/program_state.h"

using namespace win;  // the platform's names read as in the program

namespace {

// The file dialogs leave the current directory where the user went; the index, its temporary
// copy and the help file are named without a directory and must be found in the home again.
void ReturnHome() {
  dos::ChangeDir(HomeDir);
  dos::IoCheck();
}

// A balancing run would overwrite the index, or the open set's own links, with a user's file.
constexpr const char* kOwnFileRefused =
    "This is one of Mirrabel's own files, which Mirrabel keeps up to date itself; as a side of "
    "a link it could be overwritten.\rPlease choose another file.";

// The text after the path's last backslash, or the whole path when it has none.
std::string_view FileNamePart(std::string_view path) {
  std::size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The text after the file name's first ".", or nothing when it has none.
std::string_view Extension(std::string_view file_name) {
  std::size_t dot = file_name.find('.');
  return file_name.substr(dot == std::string_view::npos ? file_name.size() : dot + 1);
}

// Where the file dialogs open: the folders of the source and of the destination chosen last in
// this run, so that a second link from the same folder to the same stick is two steps away.
std::string last_source_folder;
std::string last_destination_folder;

// The folder of a chosen path, as the dialog opens it: a drive's root keeps its backslash.
std::string FolderOf(std::string_view path) {
  std::size_t slash = path.rfind('\\');
  if (slash == std::string_view::npos) return {};
  return std::string(path.substr(0, slash == 2 ? 3 : slash));
}

// "ini" in any case of its letters.
bool IsIniExtension(std::string_view extension) {
  return dos::SameName(extension, "INI");
}

// Only No stops the add.
bool Confirmed(HWND main_window, const CountedString& question) {
  return MessageBox(main_window, question.c_str(), "Confirm", MB_ICONQUESTION | MB_YESNO) != IDNO;
}

// Two parts of the chosen files that differ (exactly, case counts) are named in a question:
// `left` + " and " + `right` + `difference`.
bool ConfirmedWhereTheyDiffer(HWND main_window, std::string_view left, std::string_view right,
                              std::string_view difference) {
  return left == right ||
         Confirmed(main_window, CountedString(left) + " and " + right + difference);
}

constexpr const char* kIniQuestion =
    "You are attempting to balance INI configuration files.\r\rIt is not recommended that you "
    "balance these files as they often contain information relevant to hardware configuration "
    "of your computer.\r\rBalance these files?";

bool IsIniFile(std::string_view path) {
  return IsIniExtension(Extension(FileNamePart(path)));
}

bool SetHolds(const Link& wanted) {
  for (int position = 1; position <= LinkCount; ++position) {
    const Link& link = LinkAt(position);
    if (link.source == wanted.source && link.destination == wanted.destination) return true;
  }
  return false;
}

// One line of the summary for files left out for one reason, none when there are none.
std::string LeftOut(int count, std::string_view why) {
  if (count == 0) return {};
  return "\r" + std::to_string(count) + " left out: " + std::string(why);
}

// One link from each file the pattern names to the file of the same name in the folder (which
// need not exist yet), in the order the dialog lists them; the INI question once for the lot.
// The user is told how many were added and why any were left out.
bool AddLinksForPattern(HWND main_window, std::string_view pattern, std::string_view folder) {
  PatternMatches matches = FilesMatching(pattern);
  std::vector<Link> links;
  int own_files = 0, linked = 0, too_long = 0;
  for (const std::string& source : matches.paths) {
    std::string destination = std::string(folder) + std::string(FileNamePart(source));
    Link link{source, destination};
    if (destination.size() > CountedString::kCapacity) {
      ++too_long;
    } else if (IsHomeOwnFile(source) || IsHomeOwnFile(destination)) {
      ++own_files;
    } else if (SetHolds(link)) {
      ++linked;
    } else {
      links.push_back(std::move(link));
    }
  }
  int ini_files = 0;
  if (std::ranges::any_of(links, [](const Link& link) { return IsIniFile(link.source); }) &&
      !Confirmed(main_window, kIniQuestion)) {
    ini_files = static_cast<int>(
        std::erase_if(links, [](const Link& link) { return IsIniFile(link.source); }));
  }
  int beyond_limit = 0;
  if (static_cast<int>(links.size()) > MAX_LINKS - LinkCount) {
    beyond_limit = static_cast<int>(links.size()) - (MAX_LINKS - LinkCount);
    links.resize(static_cast<std::size_t>(MAX_LINKS - LinkCount));
  }
  if (!links.empty()) AppendLinks(links);

  std::string text =
      links.empty()
          ? "No links were added for the files that " + std::string(pattern) + " names."
          : (links.size() == 1
                 ? std::string("Added 1 link, from the file that ")
                 : "Added " + std::to_string(links.size()) + " links, each from a file that ") +
                std::string(pattern) + " names to the file of the same name in " +
                std::string(folder);
  std::string reasons =
      LeftOut(linked, "already in this set.") +
      LeftOut(ini_files, "INI configuration files, as you answered.") +
      LeftOut(beyond_limit, "a set holds at most 1000 links.") +
      LeftOut(own_files, "Mirrabel's own files, which cannot be a side of a link.") +
      LeftOut(matches.refused + too_long,
              "names that a DOS path cannot hold, or paths longer than 255 characters.");
  if (!reasons.empty()) text += "\r" + reasons;
  MessageBox(main_window, text.c_str(), "Mirrabel", MB_OK | MB_ICONINFORMATION);
  return !links.empty();
}

}  // namespace

CountedString ChooseFile(HWND owner, const char* title, DWORD flags,
                         const std::string& initial_folder) {
  char file[256] = {};
  OPENFILENAME dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = "All Files\0*.*\0";
  dialog.lpstrCustomFilter = nullptr;
  dialog.nMaxCustFilter = 0;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file;
  dialog.nMaxFile = sizeof file;
  dialog.lpstrFileTitle = nullptr;
  dialog.nMaxFileTitle = 0;
  dialog.lpstrInitialDir = initial_folder.empty() ? nullptr : initial_folder.c_str();
  dialog.lpstrTitle = title;
  dialog.Flags = flags;
  dialog.lpstrDefExt = "*";
  // A refused file opens the dialog again where the user went, as a name the dialog itself
  // refuses keeps it open.
  while (GetOpenFileName(&dialog) != FALSE) {
    if (!IsHomeOwnFile(file)) return file;
    dialog.lpstrInitialDir = nullptr;
    std::string text = std::string(file) + "\r" + kOwnFileRefused;
    MessageBox(owner, text.c_str(), title, MB_OK | MB_ICONEXCLAMATION);
    std::memset(file, 0, sizeof file);
  }
  return kCancelPressed;
}

bool AddLink(HWND main_window) {
  if (LinkCount >= MAX_LINKS) {
    MessageBox(main_window, "Sorry, you are attempting to balance too many files!", "Mirrabel",
               MB_OK);
    return false;
  }
  if (SetFileUnreadable()) {
    ShowSetFileUnreadable(main_window);
    return false;
  }
  // Among the user's own files, not the program's; a folder chosen before that is gone (a
  // stick taken out) leaves the dialog there too.
  dos::ChangeDir(dos::DosPathOf(dos::UserHomeHostDir()));
  dos::IoResult();
  CountedString source =
      ChooseFile(main_window, "Choose source file",
                 OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_ALLOWPATTERN, last_source_folder);
  if (source == kCancelPressed) {
    ReturnHome();
    return false;
  }
  last_source_folder = FolderOf(source);
  // The destination may be a file still to be made: the first balance makes it. Without a
  // destination chosen before, the dialog opens where the source dialog was left.
  bool many = HoldsPattern(source);
  CountedString destination =
      ChooseFile(main_window, many ? "Choose destination folder" : "Choose destination file",
                 OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | (many ? OFN_CHOOSEFOLDER : 0),
                 last_destination_folder);
  ReturnHome();
  if (destination == kCancelPressed) return false;
  last_destination_folder = FolderOf(destination);
  if (many) return AddLinksForPattern(main_window, source, destination);

  std::string_view source_name = FileNamePart(source);
  std::string_view destination_name = FileNamePart(destination);
  if (!ConfirmedWhereTheyDiffer(main_window, source_name, destination_name,
                                " have differing names. Balance these files?")) {
    return false;
  }
  std::string_view source_type = Extension(source_name);
  std::string_view destination_type = Extension(destination_name);
  if (!ConfirmedWhereTheyDiffer(main_window, source_type, destination_type,
                                " are different file types. Balance these files?")) {
    return false;
  }
  if ((IsIniExtension(source_type) || IsIniExtension(destination_type)) &&
      !Confirmed(main_window, kIniQuestion)) {
    return false;
  }
  AppendLink(source, destination);
  return true;
}
