// The program's icon: a balance, drawn in the 5 x 3 cells an 18 x 20 unit icon takes.

#include <algorithm>

#include "resources/resources.h"

namespace {

constexpr std::string_view kBalanceRows[] = {
    "__|__",
    "\\/|\\/",
    " _|_ ",
};

constexpr ProgramIcon kIcons[] = {
    {"ICON_1", kBalanceRows},
};

}  // namespace

std::span<const ProgramIcon> ProgramIcons() {
  return kIcons;
}

const ProgramIcon* FindProgramIcon(std::string_view name) {
  auto found = std::ranges::find_if(
      kIcons, [&](const ProgramIcon& icon) { return win::SameName(icon.name, name); });
  return found == std::end(kIcons) ? nullptr : &*found;
}
