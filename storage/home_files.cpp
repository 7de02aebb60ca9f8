#include "storage/home_files.h"

CountedString CreateNewVersion(dos::TextFile& file, std::string_view name,
                               std::string_view home_temp_name) {
  CountedString temp_name = home_temp_name;
  // A file that a link keeps elsewhere can be renamed over only from its own folder: across
  // volumes a rename fails, and adding a link would end the program.
  if (!dos::InSameFolder(name, home_temp_name)) {
    CountedString beside = dos::TempNameBeside(name);
    if (!beside.empty()) temp_name = beside;
  }
  file.Create(temp_name, name);
  dos::IoCheck();
  return temp_name;
}

void CheckNewVersion(dos::TextFile& file, std::string_view temp_name) {
  int result = dos::IoResult();
  if (result == dos::kOk) return;
  if (file.IsOpen()) file.Close();
  dos::Erase(temp_name);
  dos::IoResult();  // a new version that cannot be taken away leaves the old file whole all the
                    // same
  dos::RuntimeError(result);
}

void ReplaceWhole(dos::TextFile& file, std::string_view temp_name, std::string_view name) {
  file.Flush();
  CheckNewVersion(file, temp_name);
  file.Close();
  CheckNewVersion(file, temp_name);
  dos::RenameOver(temp_name, name);
  CheckNewVersion(file, temp_name);
}
