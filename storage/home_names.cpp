#include "storage/home_names.h"

#include "platform/dos/file_helpers.h"
#include "storage/program_state.h"
#include "storage/set_index.h"

bool IsPlainBalancingFileName(std::string_view name) {
  if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
  if (name.find_first_of(":\\/[]") != std::string_view::npos) return false;
  if (HoldsControlCharacter(name)) return false;
  for (std::string_view own : kHomeOwnNames) {
    if (dos::SameName(name, own)) return false;
  }
  return true;
}

bool IsHomeOwnFile(std::string_view path) {
  std::size_t last_backslash = path.rfind('\\');
  if (last_backslash == std::string_view::npos) return false;
  // "C:\" for a file at a drive's root, where the folder is more than its drive's letter.
  std::string_view folder = path.substr(0, last_backslash == 2 ? 3 : last_backslash);
  if (dos::SameFile(folder, HomeDir)) return true;
  auto leads_here = [&](std::string_view own) { return dos::SameFile(path, ProgramDir + own); };
  for (std::string_view own : kHomeOwnNames) {
    if (leads_here(own)) return true;
  }
  // A name that is not plain is no set's file: the selector does not open such a set.
  auto is_set_file = [&](std::string_view name) {
    return IsPlainBalancingFileName(name) && leads_here(name);
  };
  // The file dialog leaves the current directory where the user went.
  for (const SetEntry& set : ReadSetEntries(ProgramDir + kIndexFileName)) {
    if (is_set_file(set.balancing_file_name)) return true;
  }
  return is_set_file(CurrentSet.balancing_file_name);
}
