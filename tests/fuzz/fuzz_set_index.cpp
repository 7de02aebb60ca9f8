// The set index, fed any bytes: NewBalancingFileName finds the smallest free "MRB<n>.MRB"
// among the entries the reading rules give, and RemoveSet of one of them rewrites the index
// with exactly the other entries.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "storage/program_state.h"
#include "storage/set_index.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using testing_support::TempHome;

std::string SmallestFreeName(const std::vector<fuzz::LinePair>& entries) {
  std::set<std::string> names;
  for (const fuzz::LinePair& entry : entries) names.insert(entry.second);
  for (int n = 1;; ++n) {
    std::string candidate = "MRB" + std::to_string(n) + ".MRB";
    if (names.count(candidate) == 0) return candidate;
  }
}

// A name that can only mean a balancing file in the home, so asking RemoveSet to delete it
// can touch nothing else: letters, digits, '_' and '-', then ".MRB".
bool IsPlainBalancingFileName(const std::string& name) {
  if (name.size() <= 4 || name.size() > 64) return false;
  for (char c : name.substr(0, name.size() - 4)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  }
  return name.substr(name.size() - 4) == ".MRB";
}

bool SameIgnoringCase(const std::string& left, const std::string& right) {
  return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) ==
           std::toupper(static_cast<unsigned char>(b));
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Home();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string home = fuzz::Home().Home();
  const std::string index_path = home + "/MIRRABEL.INX";
  std::string bytes = fuzz::Bytes(data, size);
  TempHome::WriteFile(index_path, bytes);

  bool cut = false;
  std::vector<fuzz::LinePair> entries = fuzz::ReadLinePairs(bytes, SIZE_MAX, &cut);
  fuzz::Check(NewBalancingFileName().view() == SmallestFreeName(entries),
              "NewBalancingFileName gives the smallest free MRB<n>.MRB");

  // One of the entries, picked by the input's size; or none that the index holds.
  fuzz::LinePair chosen{"no such set", "NOSUCH.MRB"};
  if (!entries.empty()) chosen = entries[size % entries.size()];
  DeleteBalancingFile delete_file = DeleteBalancingFile::kNo;
  if (IsPlainBalancingFileName(chosen.second)) {
    delete_file = DeleteBalancingFile::kYes;
    TempHome::WriteFile(home + "/" + chosen.second, "C:\\a\r\nC:\\b\r\n");
  }

  std::vector<fuzz::LinePair> kept;
  for (const fuzz::LinePair& entry : entries) {
    if (entry.first != chosen.first || entry.second != chosen.second) kept.push_back(entry);
  }
  SetsChanged = false;
  RemoveSet(chosen.first, chosen.second, delete_file);
  fuzz::Check(SetsChanged, "RemoveSet raises SetsChanged");
  if (kept.empty()) {
    fuzz::Check(!TempHome::Exists(index_path), "an index left without entries is deleted");
  } else {
    fuzz::Check(TempHome::ReadFile(index_path) == fuzz::WriteLinePairs(kept),
                "the index holds every other entry, each field followed by CR LF");
  }
  fuzz::Check(!TempHome::Exists(home + "/MIRRABEL.TMP"), "no temporary index is left");
  if (delete_file == DeleteBalancingFile::kYes) {
    // Two entries of a hand-edited index may name one file; deleting one set keeps the
    // links of the other.
    bool still_named = std::any_of(kept.begin(), kept.end(), [&](const fuzz::LinePair& entry) {
      return SameIgnoringCase(entry.second, chosen.second);
    });
    fuzz::Check(TempHome::Exists(home + "/" + chosen.second) == still_named,
                "the removed set's balancing file is deleted unless another set names it");
    std::remove((home + "/" + chosen.second).c_str());
  }
  fuzz::Check(NewBalancingFileName().view() == SmallestFreeName(kept),
              "NewBalancingFileName reads the rewritten index");
  return 0;
}
