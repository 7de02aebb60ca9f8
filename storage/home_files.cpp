#include "storage/home_files.h"

void ReplaceWhole(dos::TextFile& file, std::string_view temp_name, std::string_view name) {
  file.Flush();
  dos::IoCheck();
  file.Close();
  dos::IoCheck();
  dos::RenameOver(temp_name, name);
  dos::IoCheck();
}
