#pragma once

// Every version of every linked file that the campaign's user wrote, with the version it was
// written over, so that each version knows its ancestors. A version's bytes follow from its
// number alone, so nothing of them is kept: a file is told apart by a hash, and a cut-short copy
// by the version whose first bytes it holds. Versions of 8 bytes or more differ whatever their
// size (kSmallestVersion).

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace campaign {

constexpr int kNoVersion = -1;
constexpr std::int64_t kSmallestVersion = 8;  // an empty file aside

struct Version {
  int link = 0;
  int parent = kNoVersion;  // what it was written over on its side
  std::int64_t size = 0;
  std::uint64_t hash = 0;
};

// What a file holds, as far as the campaign can tell.
struct Seen {
  enum Kind { kMissing, kVersion, kFragment, kStranger };
  Kind kind = kMissing;
  int version = kNoVersion;  // kVersion: that one; kFragment: whose first bytes (or none known)
  std::int64_t size = 0;
  std::time_t mtime = 0;
  bool operator==(const Seen& other) const {
    return kind == other.kind && version == other.version && size == other.size;
  }
};

std::string Describe(const Seen& seen);

class Versions {
 public:
  // A new version of `link` written over `parent`: its number.
  int Add(int link, int parent, std::int64_t size);
  const Version& operator[](int id) const { return versions_[static_cast<std::size_t>(id)]; }
  std::size_t Count() const { return versions_.size(); }
  // The bytes of version `id` (its first `size` bytes, when `size` is given).
  std::string BytesOf(int id, std::int64_t size = -1) const;
  // True when `older` is `newer` or one of the versions it was written over.
  bool IsAncestorOrSelf(int older, int newer) const;
  // What the file at `host_path` holds of `link`'s versions. Files that have not changed
  // since they were last looked at are not read again.
  Seen Identify(int link, const std::string& host_path);

 private:
  Seen IdentifyBytes(int link, const std::string& bytes) const;
  std::string HeaderOf(int id) const;
  std::vector<Version> versions_;
  std::unordered_map<std::uint64_t, std::vector<int>> by_hash_;
  using StatKey = std::tuple<dev_t, ino_t, off_t, std::int64_t, std::int64_t>;
  std::map<std::pair<int, StatKey>, Seen> looked_at_;
};

std::uint64_t HashOf(const std::string& bytes);

}  // namespace campaign
