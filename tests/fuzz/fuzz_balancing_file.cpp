// The balancing file, fed any bytes: LoadLinks keeps at most MAX_LINKS links of at most 255
// bytes, exactly the ones the reading rules give, and what SaveLinks writes of them reads
// back field for field.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/links.h"
#include "storage/program_state.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr const char* kBalancingFileName = "FUZZ.MRB";

void CheckTableHolds(const std::vector<fuzz::LinePair>& links) {
  fuzz::Check(LinkCount >= 0 && LinkCount <= MAX_LINKS, "LinkCount stays within the table");
  fuzz::Check(static_cast<std::size_t>(LinkCount) == links.size(),
              "LinkCount is the number of links the rules give");
  for (int position = 1; position <= LinkCount; ++position) {
    const Link& link = LinkAt(position);
    const fuzz::LinePair& expected = links[position - 1];
    fuzz::Check(link.source.size() <= 255 && link.destination.size() <= 255,
                "a field holds at most 255 bytes");
    fuzz::Check(link.source.view() == expected.first, "the source is the line the rules give");
    fuzz::Check(link.destination.view() == expected.second,
                "the destination is the line the rules give");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Home();
  CurrentSet.description = CountedString("Fuzzed set");
  CurrentSet.balancing_file_name = CountedString(kBalancingFileName);
  AllocateLinkTable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string host_path = fuzz::Home().Home() + "/" + kBalancingFileName;
  std::string bytes = fuzz::Bytes(data, size);
  testing_support::TempHome::WriteFile(host_path, bytes);

  bool cut = false;
  std::vector<fuzz::LinePair> links = fuzz::ReadLinePairs(bytes, MAX_LINKS, &cut);
  LoadOutcome outcome = LoadLinks();
  fuzz::Check(outcome == (cut ? LoadOutcome::kCut : LoadOutcome::kComplete),
              "LoadLinks says whether links beyond MAX_LINKS were left out");
  CheckTableHolds(links);

  // Loaded fields never hold CR or Ctrl-Z, and an LF in a field is kept as an ordinary
  // character, so the saved file is the fields with CR LF and reads back the same.
  SaveLinks();
  if (links.empty()) {
    fuzz::Check(!testing_support::TempHome::Exists(host_path),
                "saving no links deletes the balancing file");
  } else {
    fuzz::Check(testing_support::TempHome::ReadFile(host_path) == fuzz::WriteLinePairs(links),
                "the saved file is every field followed by CR LF");
  }
  fuzz::Check(LoadLinks() == LoadOutcome::kComplete, "a saved table reads back whole");
  CheckTableHolds(links);
  return 0;
}
