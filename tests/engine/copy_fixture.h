#pragma once

// The copy tests' fixture: a pair to copy, the ways a copy can be steered, and what a copy may
// leave beside its target.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "engine/copy.h"
#include "engine/status.h"
#include "platform/dos/dos.h"
#include "tests/engine/engine_fixture.h"

inline constexpr int kDriveA = 1, kDriveC = 3;
inline constexpr std::int64_t kPlenty = std::int64_t{1} << 40;

// The marker a copy in place keeps beside its target while it writes it.
inline std::string MarkerOf(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  return host_path.substr(0, slash + 1) + "." + host_path.substr(slash + 1) + ".mrb-unfinished";
}

// The temporary copies in a host folder.
inline std::set<std::string> TempFilesIn(const std::string& folder) {
  std::set<std::string> temps;
  for (const std::string& name : testing_support::TempHome::NamesIn(folder)) {
    if (name.find(".mrb-") != std::string::npos && !name.ends_with(".mrb-unfinished")) {
      temps.insert(name);
    }
  }
  return temps;
}

inline struct stat StatOf(const std::string& host_path) {
  struct stat info {};
  EXPECT_EQ(lstat(host_path.c_str(), &info), 0) << host_path << ": " << std::strerror(errno);
  return info;
}

// How the copy is steered: with room for a whole copy beside the target, written unnamed or
// (on a file system that cannot, as a FAT stick) under a temporary name; or with just enough
// for the space test, which leaves it to write in place.
enum class Way { kBeside, kBesideNamed, kInPlace };
inline const char* NameOf(Way way) {
  switch (way) {
    case Way::kBeside:
      return "beside";
    case Way::kBesideNamed:
      return "beside, under a temporary name";
    case Way::kInPlace:
      return "in place";
  }
  return "";
}

class CopyTest : public EngineFixture {
 protected:
  // MIRRABEL.CPY names a copy in progress; an empty or missing one names none.
  bool CopyRecorded() const {
    const std::string record = HomeFile("MIRRABEL.CPY");
    return testing_support::TempHome::Exists(record) &&
           !testing_support::TempHome::ReadFile(record).empty();
  }

  // Free bytes on the target's drive that steer a copy of `from_size` bytes over an existing
  // target the given way.
  static std::int64_t FreeFor(Way way, std::int64_t from_size) {
    return way == Way::kInPlace ? from_size + SPACE_RESERVE : kPlenty;
  }
  // Steers the next copy onto `drive` the given way.
  static void Steer(Way way, int drive, std::int64_t from_size) {
    dos::testing::SetDiskFree(drive, FreeFor(way, from_size));
    dos::testing::RefuseUnnamedFiles(way == Way::kBesideNamed);
  }

  // The pair for a copy: a newer source on C: and an older target that already holds
  // `old_bytes`, in `target_folder`.
  void MakePair(const std::string& target_folder, const std::string& new_bytes,
                const std::string& old_bytes) {
    from_ = OnC("new-report.doc");
    to_ = target_folder + "/REPORT.DOC";
    MakeFile(from_, new_bytes, kJune2020 + 86400);
    MakeFile(to_, old_bytes, kJune2020);
  }

  void ExpectTargetUntouched(const std::string& old_bytes) {
    EXPECT_EQ(testing_support::TempHome::ReadFile(to_), old_bytes);
    EXPECT_EQ(testing_support::TempHome::Mtime(to_), kJune2020);
  }

  void ExpectCopied(const std::string& new_bytes) {
    EXPECT_EQ(testing_support::TempHome::ReadFile(to_), new_bytes);
    EXPECT_EQ(FileTimeOf(Dos(to_)), FileTimeOf(Dos(from_)));
    EXPECT_EQ(StatusLabel(Dos(from_), Dos(to_)), "Identical: ");
  }

  // What a failed copy must leave: the old target, or one that the next run copies again, with
  // the marker that tells any Mirrabel that it may be cut short where the target's volume can go
  // to another machine (not the system disk, where the test's C: folder is).
  void ExpectSafeAfterFailure(Way way, const std::string& old_bytes) {
    if (way != Way::kInPlace) {
      ExpectTargetUntouched(old_bytes);
    } else {
      EXPECT_EQ(FileTimeOf(Dos(to_)), dos::kOldestStamp);
      EXPECT_EQ(ComparePair(Dos(from_), Dos(to_)), PAIR_FIRST_NEWER);
    }
    const bool travels = !to_.starts_with(c_folder_ + "/");
    EXPECT_EQ(testing_support::TempHome::Exists(MarkerOf(to_)), way == Way::kInPlace && travels);
    EXPECT_THAT(TempFilesIn(to_.substr(0, to_.rfind('/'))), ::testing::IsEmpty());
    EXPECT_FALSE(CopyRecorded());
    std::remove(MarkerOf(to_).c_str());
  }

  std::string CopyFailedMessage() const {
    return "Aborting copy: An error occurred whilst copying: " + Dos(from_) + " to " + Dos(to_);
  }

  std::string from_, to_;
};

// Gives up the powers that let root open any file, so another user's file is what it is for
// everyone else.
inline bool GiveUpRootsPowersOverFiles() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (int power : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
    data[power / 32].effective &= ~(1u << (power % 32));
  }
  return syscall(SYS_capset, &header, data) == 0;
}

// Runs `body` in a child as an ordinary user runs the program: as root, without root's powers
// over files (a child that cannot give them up ends with 3).
inline ChildEnd RunAsOrdinaryUser(win::ScriptedDisplay& display,
                                  const std::function<void()>& body) {
  const bool as_root = geteuid() == 0;
  return RunInChild(display, [&] {
    if (as_root && !GiveUpRootsPowersOverFiles()) _exit(3);
    body();
  });
}
