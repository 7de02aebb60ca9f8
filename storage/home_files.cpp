#include "storage/home_files.h"

CountedString CreateNewVersion(dos::TextFile& file, std::string_view name,
                               std::string_view home_temp_name) {
  // A file that a link keeps elsewhere can be renamed over only from its own folder: across
  // volumes a rename fails, and adding a link would end the program. That folder may be
  // shared, so the new version is made exclusively: a name that something took after it was
  // chosen is never written through, nor erased.
  if (!dos::InSameFolder(name, home_temp_name)) {
    dos::IoFailure failure;
    CountedString beside = dos::CreateUnderNameBeside(name, [&](const CountedString& temp_name) {
      file.CreateNew(temp_name, name);
      failure = dos::TakeIoFailure();
      return failure.result == dos::kOk;
    });
    if (!beside.empty()) return beside;
    if (failure.result != dos::kOk) {
      failure.file = name;
      dos::RuntimeError(failure);
    }
  }
  CountedString temp_name = home_temp_name;
  file.Create(temp_name, name);
  CheckNewVersion(file, temp_name, name);
  return temp_name;
}

void CheckNewVersion(dos::TextFile& file, std::string_view temp_name, std::string_view name) {
  dos::IoFailure failure = dos::TakeIoFailure();
  if (failure.result == dos::kOk) return;
  if (file.IsOpen()) file.Close();
  dos::Erase(temp_name);
  dos::IoResult();  // one that cannot be taken away still leaves the old file whole
  // The user knows the file, not its new version.
  failure.file = name;
  dos::RuntimeError(failure);
}

void ReplaceWhole(dos::TextFile& file, std::string_view temp_name, std::string_view name) {
  file.Flush();
  CheckNewVersion(file, temp_name, name);
  file.Close();
  CheckNewVersion(file, temp_name, name);
  dos::RenameOver(temp_name, name);
  CheckNewVersion(file, temp_name, name);
}
