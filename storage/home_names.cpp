/*
 * Tests a balancing-file name's characters first, then compares it with kHomeOwnNames through
 * dos::SameName, so a respelling in another case is refused too.
 */
#include "storage/home_names.h"

bool IsPlainBalancingFileName(std::string_view name) {
  if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
  if (name.find_first_of(":\\/[]") != std::string_view::npos) return false;
  for (unsigned char character : name) {
    if (character < ' ' || character == 0x7F) return false;
  }
  for (std::string_view own : kHomeOwnNames) {
    if (dos::SameName(name, own)) return false;
  }
  return true;
}
