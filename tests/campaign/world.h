#pragma once

// The campaign's world: two machines (A and B), each with the program's home and a working
// folder, and one stick that both balance their set with. The stick is a small tmpfs of the
// campaign's own, or an exFAT image served through exfat-fuse, in the campaign's own mount
// namespace; its mount folder is a bind of it, so pulling the stick (a lazy unmount) keeps its
// files for when it is plugged back. Each working folder is on a small tmpfs of its own too,
// which the machine's program takes as its system disk, so that the machine's own disk can be
// filled as well.

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fuse_volume.h"

namespace campaign {

constexpr int kSides = 2;  // machine A and machine B
constexpr int kLinks = 20;

// Where a linked file lies: on a machine's working folder, or on the stick.
enum class Place { kWorkA, kStick, kWorkB };
constexpr Place kPlaces[] = {Place::kWorkA, Place::kStick, Place::kWorkB};
std::string NameOf(Place place);
Place WorkOf(int side);

// Whether `name` is one of the linked files' names, FILE01.DAT to FILE20.DAT (World::FileName).
bool IsLinkedName(const std::string& name);

// What the stick of every world made from then on is.
enum class Stick { kTmpfs, kExfat };
void UseStick(Stick stick);

class World {
 public:
  // Makes the world in a fresh folder; `error` says why it could not.
  explicit World(std::string& error);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  const std::string& Root() const { return root_; }
  std::string Home(int side) const;       // the program's home
  std::string DataHome(int side) const;   // what XDG_DATA_HOME names
  std::string Folder(Place place) const;  // the folder that holds the linked files there
  std::string FileName(int link) const;   // the linked file's name (the same everywhere)
  std::string PathOf(Place place, int link) const;
  const std::string& StickMount() const { return stick_mount_; }
  // The volume that holds a place's folder: the stick's, or the machine's disk.
  std::string Disk(Place place) const;

  bool Plugged() const;
  bool Pull();  // lazily unmounts the stick's mount folder
  bool Plug();  // binds the stick on its mount folder again
  // Fills the disk of `place` to within `keep` bytes free with a file of the campaign's own;
  // Empty removes it.
  void Fill(Place place, std::int64_t keep);
  void Empty(Place place);
  // Shrinks the filler of `place`'s disk until `bytes` are free, or removes it.
  void MakeRoom(Place place, std::int64_t bytes);
  bool Filled(Place place) const;
  std::int64_t FreeOn(Place place) const;

  // Every file and folder outside the homes, the machines' disks and the stick, with its size,
  // stamp and bytes' hash: what the program must never touch.
  std::vector<std::string> Outside() const;

 private:
  std::string root_;
  std::string store_;  // the stick's own volume, mounted outside the root
  std::unique_ptr<testing_support::ExfatThroughFuse> exfat_;  // serving store_, for an exFAT stick
  std::string image_;
  std::string stick_mount_;
};

}  // namespace campaign
