/*
 * Makes file contents out of version numbers and works back from a file on disk to the version it
 * holds. Add gives a version its number and files it under its hash; BytesOf can make the same
 * bytes again at any time, so only the hash is kept. Identify reads a file, and IdentifyBytes
 * looks its hash up among the added versions, then tries the file as the beginning of a longer
 * one. Contents can be named as a version only once Add has recorded it.
 */
#include "tests/campaign/versions.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace campaign {

// The length goes into the start value, then the bytes are mixed in eight at a time and the rest
// singly: 19 bytes make two words and three single steps.
std::uint64_t HashOf(const std::string& bytes) {
  std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ bytes.size();
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    hash = (hash ^ word) * 0x100000001B3ull;
    hash ^= hash >> 29;
  }
  for (; at < bytes.size(); ++at) {
    hash = (hash ^ static_cast<unsigned char>(bytes[at])) * 0x100000001B3ull;
  }
  return hash;
}

std::string Describe(const Seen& seen) {
  std::string size = " (" + std::to_string(seen.size) + " bytes, mtime " +
                     std::to_string(static_cast<long long>(seen.mtime)) + ")";
  switch (seen.kind) {
    case Seen::kMissing:
      return "missing";
    case Seen::kVersion:
      return "version " + std::to_string(seen.version) + size;
    case Seen::kFragment:
      return "the first bytes of " +
             (seen.version == kNoVersion ? std::string("a version")
                                         : "version " + std::to_string(seen.version)) +
             size;
    case Seen::kStranger:
      return "bytes no one wrote" + size;
  }
  return "?";
}

int Versions::Add(int link, int parent, std::int64_t size) {
  int id = static_cast<int>(versions_.size());
  versions_.push_back({link, parent, size, 0});
  // The entry must be in the list before its hash is taken, because BytesOf looks up the link and
  // the size there.
  versions_.back().hash = HashOf(BytesOf(id));
  by_hash_[versions_.back().hash].push_back(id);
  return id;
}

// A header that names the file and the version, then bytes of the version's own stream.
// Eight bytes of the version's own first, so that even the smallest versions differ.
std::string Versions::HeaderOf(int id) const {
  std::uint64_t tag = (static_cast<std::uint64_t>(id) + 1) * 0x9E3779B97F4A7C15ull;
  tag ^= tag >> 31;
  char bytes[8];
  std::memcpy(bytes, &tag, 8);
  return std::string(bytes, 8) + "mirrabel campaign: file " +
         std::to_string(versions_[static_cast<std::size_t>(id)].link) + ", version " +
         std::to_string(id) + "\n";
}

std::string Versions::BytesOf(int id, std::int64_t size) const {
  const Version& version = versions_[static_cast<std::size_t>(id)];
  std::size_t wanted =
      static_cast<std::size_t>(size < 0 ? version.size : std::min(size, version.size));
  std::string bytes = HeaderOf(id);
  // `id + 1` keeps the state of version 0 from being zero, which the shifts below would turn into
  // zero for ever.
  std::uint64_t state = 0x2545F4914F6CDD1Dull * static_cast<std::uint64_t>(id + 1);
  bytes.reserve(wanted);
  while (bytes.size() < wanted) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    char word[8];
    std::memcpy(word, &state, 8);
    bytes.append(word, std::min<std::size_t>(8, wanted - bytes.size()));
  }
  // Cuts the header itself when fewer bytes are wanted than it has: 8 bytes leave just the tag.
  bytes.resize(wanted);
  return bytes;
}

bool Versions::IsAncestorOrSelf(int older, int newer) const {
  for (int at = newer; at != kNoVersion; at = versions_[static_cast<std::size_t>(at)].parent) {
    if (at == older) return true;
  }
  return false;
}

Seen Versions::IdentifyBytes(int link, const std::string& bytes) const {
  Seen seen;
  seen.size = static_cast<std::int64_t>(bytes.size());
  auto same = by_hash_.find(HashOf(bytes));
  if (same != by_hash_.end()) {
    for (int id : same->second) {
      // The hash only narrows the choice; the link and the full bytes decide.
      if (versions_[static_cast<std::size_t>(id)].link == link && BytesOf(id) == bytes) {
        seen.kind = Seen::kVersion;
        seen.version = id;
        return seen;
      }
    }
  }
  if (bytes.empty()) {  // a copy cut before its first byte: whose, the file cannot say
    seen.kind = Seen::kFragment;
    return seen;
  }
  seen.kind = Seen::kStranger;
  // Newest first, so a very short fragment that fits several versions is given to the latest. Only
  // longer versions are tried, since a whole one would have matched above.
  for (std::size_t id = versions_.size(); id-- > 0;) {
    const Version& version = versions_[id];
    if (version.link != link || version.size <= seen.size) continue;
    std::string header = HeaderOf(static_cast<int>(id));
    // Spares making the stream for versions that cannot fit: a file of 5 bytes is held against the
    // header's first 5, a longer one against the whole header.
    if (bytes.compare(0, header.size(), header, 0, std::min(header.size(), bytes.size())) != 0) {
      continue;
    }
    if (BytesOf(static_cast<int>(id), seen.size) == bytes) {
      seen.kind = Seen::kFragment;
      seen.version = static_cast<int>(id);
      break;
    }
  }
  return seen;
}

Seen Versions::Identify(int link, const std::string& host_path) {
  struct stat status;
  if (stat(host_path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return Seen{};
  // Size, both times and the inode stand for the contents. The link belongs in the key too, as a
  // version of one link is a stranger to another.
  StatKey key{status.st_dev, status.st_ino, status.st_size,
              status.st_mtim.tv_sec * 1000000000ll + status.st_mtim.tv_nsec,
              status.st_ctim.tv_sec * 1000000000ll + status.st_ctim.tv_nsec};
  auto known = looked_at_.find({link, key});
  if (known != looked_at_.end()) return known->second;
  std::string bytes;
  int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char chunk[65536];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) {
      bytes.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
  }
  Seen seen = IdentifyBytes(link, bytes);
  seen.mtime = status.st_mtim.tv_sec;
  if (looked_at_.size() > 100000) looked_at_.clear();
  looked_at_[{link, key}] = seen;
  return seen;
}

}  // namespace campaign
