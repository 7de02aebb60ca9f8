#include "ui/add_link.h"

#include <cstring>
#include <string>
#include <string_view>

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

}  // namespace

CountedString ChooseFile(HWND owner, const char* title) {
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
  dialog.lpstrInitialDir = nullptr;
  dialog.lpstrTitle = title;
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  dialog.lpstrDefExt = "*";
  // A refused file opens the dialog again where the user went, as a name the dialog itself
  // refuses keeps it open.
  while (GetOpenFileName(&dialog) != FALSE) {
    if (!IsHomeOwnFile(file)) return file;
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
  CountedString source = ChooseFile(main_window, "Choose source file");
  if (source == kCancelPressed) {
    ReturnHome();
    return false;
  }
  CountedString destination = ChooseFile(main_window, "Choose destination file");
  ReturnHome();
  if (destination == kCancelPressed) return false;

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
      !Confirmed(main_window,
                 "You are attempting to balance INI configuration files.\r\rIt is not "
                 "recommended that you balance these files as they often contain information "
                 "relevant to hardware configuration of your computer.\r\rBalance these files?")) {
    return false;
  }
  AppendLink(source, destination);
  return true;
}
