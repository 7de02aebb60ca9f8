#pragma once

// The open-file dialog: drives, directories and the files of the current directory, and a
// file-name field that has the focus. A name typed there, relative to the current directory
// or a full path, is taken with Enter: a directory's name opens it, a file's name chooses it.
//
// The dialog works in the current drive and directory and leaves them where the user went,
// also on Cancel, unless the caller sets OFN_NOCHANGEDIR. The chosen file comes back as its
// canonical DOS path (under the drive that holds it, however the user reached it); a path
// longer than 255 bytes, or than the caller's buffer holds, is refused with a message and the
// dialog stays open, as it does for a missing file under OFN_FILEMUSTEXIST. A name in a
// directory or on a drive that is not there is always refused: there is no path to return.
// So is a file whose name, or the name of a folder on its way, holds a control character or a
// backslash, which no DOS path can hold: the lists show such names escaped (\\, \r, \n, \t,
// \x and two hexadecimal digits), and the dialog refuses one however it is reached.
//
// The scripted display answers the dialog for tests (Display::AnswerFileDialog): the answer's
// directory and file are taken as the user's navigation and typing.

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/win.h"

namespace win {

constexpr DWORD OFN_HIDEREADONLY = 0x0004;  // there is no read-only box to hide
constexpr DWORD OFN_NOCHANGEDIR = 0x0008;
constexpr DWORD OFN_PATHMUSTEXIST = 0x0800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;  // implies OFN_PATHMUSTEXIST
// The program's own, beyond the platform's. A name typed with a pattern (`*`, `?`) as its file
// name, naming at least one file, is chosen as the folder's canonical path and the pattern
// ("C:\home\ann\work\*.DOC").
constexpr DWORD OFN_ALLOWPATTERN = 0x40000000;
// The dialog chooses a folder, not a file: a typed path that ends in a backslash, or OK with
// the name left empty in the folder shown; it comes back with a trailing backslash. A folder's
// name without it opens the folder; a file's name is refused with a message.
constexpr DWORD OFN_CHOOSEFOLDER = 0x80000000;

struct OPENFILENAME {
  DWORD lStructSize = sizeof(OPENFILENAME);
  HWND hwndOwner = kNoWindow;
  HINSTANCE hInstance = 0;
  // Pairs of zero-terminated texts, a description and its patterns ("*.txt;*.doc"), ended by
  // an empty text. nullptr: every file.
  const char* lpstrFilter = nullptr;
  char* lpstrCustomFilter = nullptr;  // not kept: a typed pattern is not offered
  DWORD nMaxCustFilter = 0;
  DWORD nFilterIndex = 0;  // 1-based; 0 takes the first pair
  // In: the name the field starts with (empty: none). Out: the chosen file's canonical path,
  // zero-terminated, within nMaxFile bytes.
  char* lpstrFile = nullptr;
  DWORD nMaxFile = 0;
  // Out, when not nullptr: the chosen file's name without its directory, when it fits.
  char* lpstrFileTitle = nullptr;
  DWORD nMaxFileTitle = 0;
  const char* lpstrInitialDir = nullptr;  // nullptr: the current directory
  const char* lpstrTitle = nullptr;       // nullptr: "Open"
  DWORD Flags = 0;
  const char* lpstrDefExt = nullptr;  // names are taken as typed
};

// A new file (without OFN_FILEMUSTEXIST) must be in a folder that is there, on a drive that is
// present (the file services take a stick that is out for a missing drive, not for its empty
// mount folder); a device or a pipe is never a file, new or not.

// True when the file name of `path` (after its last backslash) holds a pattern.
bool HoldsPattern(std::string_view path);

// The files that a path the dialog returned under OFN_ALLOWPATTERN names: each one's canonical
// DOS path, as the dialog returns a file, in the order its list shows them. A file that no DOS
// path can hold, or whose path is longer than 255 bytes, is only counted.
struct PatternMatches {
  std::vector<std::string> paths;
  int refused = 0;
};
PatternMatches FilesMatching(std::string_view pattern_path);

// Runs the dialog modally, owned by hwndOwner. TRUE when a file was chosen; FALSE on Cancel,
// and for a record without a file buffer.
BOOL GetOpenFileName(OPENFILENAME* dialog);

}  // namespace win
