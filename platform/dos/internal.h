#pragma once

// What the files of platform/dos share among themselves; not for the program.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace dos::internal {

// ---- I/O results ----

// Leaves `error` as the I/O result unless an earlier error is still pending; the host's reason
// is taken from errno when errno stands for that error (NameError).
void Fail(int error);
// As Fail(error), for a call about the file `dos_path`, and with `host_error` as the host's
// reason when it is given.
void Fail(int error, std::string_view dos_path, int host_error = 0);
// What the calls that must not disturb the caller's result use: takes the pending result away
// and puts it back later.
IoFailure TakeResult();
void RestoreResult(IoFailure result);
// The pending result, left pending.
int PendingResult();

// Runs the end hooks registered with AtProgramEnd, the latest first, each once.
void RunEndHooks();

// Shows the runtime error for a call at `place` (a return address) and ends the program.
[[noreturn]] void FailAt(const IoFailure& failure, const void* place);

// The DOS error of a failed call on a name (open, create, erase, rename, stat).
int NameError(int host_errno);

// ---- Injected faults (tests) ----

bool NextWriteFails();
bool NextReadFails();
bool NextAllocationFails();
// True while a test has reads or writes fail, or watches the writes: they are counted call by
// call, so the copy takes the block loop.
bool ReadsOrWritesMayFail();

// ---- Names ----

// A DOS name translated to the host: the host path and, when something is there, what
// stat(2) says of it (symbolic links followed).
struct HostName {
  std::string path;
  bool exists = false;
  bool entry = false;  // the folder holds the name, if only as a symbolic link to nothing
  struct stat status = {};
  std::string dos_path;  // the DOS name made absolute, spelt as the host spells it
};
// How the names of a DOS path are matched to the host's.
enum class Matching : std::uint8_t {
  // A path the program stored (a link's side) names exactly one file: each name as written.
  // Only the program's own files in its home are matched as typed, as DOS names ignore case.
  kStoredPath,
  // What the user types: each name as written, or else the one name of its folder that equals
  // it but for case; several such names are refused (kAmbiguousName).
  kTypedName,
};
// Translates a DOS name, or leaves the DOS error in *error (15 missing drive, 3 path not
// found, 2 for the empty name) and returns nothing. `failure_as_written`, when not 0, is the
// errno (ENOENT or ENOTDIR) with which the host path as written (PathAsWritten) has just
// failed to open, so it is not looked at again.
std::optional<HostName> Resolve(std::string_view dos_path, int* error, int failure_as_written = 0,
                                Matching matching = Matching::kStoredPath);

// True when `host_folder` is the program's home, once something has asked for the home.
bool IsHomeFolder(const std::string& host_folder);

// True when the volume of `folder` is one of this machine's own disks, or its memory, by the
// mount table's type (VolumeKind): its change notices tell all, and asking it never waits.
bool IsOnThisMachine(const std::string& folder);

// The entries of `folder` whose names equal `name` but for case, in byte order: one alone is
// the name meant; several name no one file. `folder_status` is what stat(2) says of the folder.
std::vector<std::string> FindIgnoringCase(const std::string& folder,
                                          const struct stat& folder_status,
                                          const std::string& name);
// True when the folder's listing, kept current by the change notices, holds no entry equal to
// `name` but for case; false when it holds one, or when no listing can be kept for the folder.
bool ListingLacks(const std::string& folder, const struct stat& folder_status,
                  const std::string& name);

// While one lives, the change notices are taken by the first step that asks for them and not
// again: the steps of one translation of a name, or of one look at the drive table, change
// nothing on the disk themselves, so what the notices said at the first step holds for all.
class NoticesTakenOnce {
 public:
  NoticesTakenOnce();
  ~NoticesTakenOnce();
  NoticesTakenOnce(const NoticesTakenOnce&) = delete;
  NoticesTakenOnce& operator=(const NoticesTakenOnce&) = delete;
};
// 0 outside every NoticesTakenOnce; inside, the number of the outermost one, fresh for each.
std::uint64_t NoticesScope();

// A number that stays the same only while the mount table does: it changes with every notice
// of the mount table, and at every call where those notices cannot be had.
std::uint64_t MountTableGeneration();
// True when the folder at `folder` is still the one last seen there, by the change notices of
// every folder on the way and the mount table, and its listing, kept current, holds no entry
// equal to `name` but for case: the name is not there, and no look at the disk is needed.
bool KnownMissing(const std::string& folder, const std::string& name);
// True, with what stat(2) says of it (its device, inode and type), when `path` leads to a
// folder. A folder seen there before is not looked at again while the change notices of every
// folder on the way and the mount table say the path still leads to it.
bool FolderAt(const std::string& path, struct stat* status);
// True when `path`, as written (a symbolic link at its end is not followed), is still the folder
// with that device and inode; answered as FolderAt answers, from the change notices while they
// say the path still leads to the folder seen there.
bool FolderStillAt(const std::string& path, dev_t device, ino_t inode);

// The host path of a DOS name taken as written, without looking whether it is there: what an
// open tries first, before it looks for the name without regard to case.
std::optional<std::string> PathAsWritten(std::string_view dos_path, int* error);

// The real path of a host path, symbolic links resolved; for a missing file, the real path of
// its directory followed by its name. Nothing when the directory does not exist either.
std::optional<std::string> RealPathOf(const std::string& host_path);

// The file a translated name names: its path (whatever folders it passes through) unless it
// is a symbolic link, then the real path of the file the link leads to.
std::string RealFileOf(const HostName& name);

// True when `path` is `prefix` or lies below it.
inline bool IsAtOrBelow(std::string_view path, std::string_view prefix) {
  return path.starts_with(prefix) &&
         (path.size() == prefix.size() || path[prefix.size()] == '/' || prefix == "/");
}

std::string DirectoryOf(const std::string& host_path);
std::string LastComponentOf(const std::string& host_path);
// The host path of the entry `name` in the folder `folder`.
std::string PathIn(const std::string& folder, const std::string& name);

// A file whose owner-write bit is clear is read-only, for root too.
inline bool IsReadOnly(const struct stat& status) {
  return (status.st_mode & S_IWUSR) == 0;
}

// True when the name is missing, or a regular file without the read-only attribute that this
// user may open for writing: a copy replaces only a file that it could have written in place.
bool MayWrite(const HostName& name);

// Whether a new version written beside the file can take its place: the name is missing, or a
// regular file with one link (another link would keep the old version) that the user may write.
inline bool ReplaceableBeside(const HostName& name) {
  return !name.exists ||
         (S_ISREG(name.status.st_mode) && name.status.st_nlink == 1 && MayWrite(name));
}

// Sets both times of the file at `host_path` to `times` where what the host now keeps differs in
// its seconds: a file system that stamps a file as it closes or renames it (FAT through FUSE) has
// the stamp set back. One look at the file when nothing moved, and then what it found; nothing
// when the times had to be set again or the file was not found.
std::optional<struct stat> KeepTimesAt(const std::string& host_path,
                                       const struct timespec (&times)[2]);

// ---- Opening ----

enum class Opening {
  kExisting,
  // An existing file read by position only (BlockFile): while a PairAnswers lives, served by
  // the descriptor that the first open of the same name gave.
  kExistingAskedOnce,
  kCreate,     // creates, or cuts an existing file
  kCreateNew,  // creates a file that must not exist yet (5 when it does)
};
struct Opened {
  int fd = -1;  // -1 when the open failed, with the I/O result left
  struct stat status = {};
  // False when a file opened for reading and writing could only be opened for reading: a
  // read-only volume, or another user's file, which fail only on a write.
  bool writable = false;
  // The descriptor is the one a PairAnswers keeps for the name: closed with CloseOpened.
  bool kept = false;
  std::string made_at;  // for a file created or cut, the host path it has
};
// Opens a regular file without blocking: `access` is O_RDONLY, O_WRONLY or O_RDWR. Refuses a
// directory, FIFO or device (5), and a read-only file for writing or creating (5). An existing
// file that is not read-only but refuses O_RDWR is opened for reading only. Creating forgets
// what a PairAnswers kept.
Opened OpenRegular(std::string_view dos_path, int access, Opening how);

// Makes something under a fresh name in `folder` for a new version of the file `file_name`
// there: ".<file_name>.mrb-" and eight random letters and digits. `make` is handed each host
// path and says whether it made it; a name that turns out taken (EEXIST) gives way to another,
// 100 times at most. The path made, or an empty string with errno from the last try.
std::string MakeUnderTempName(const std::string& folder, const std::string& file_name,
                              const std::function<bool(const std::string& host_path)>& make);
// Flushes a folder's entries, so that a rename in it survives a crash. File systems that cannot
// flush a folder (EINVAL) keep their entries by other means; any other failure leaves 101.
void FlushFolder(const std::string& folder);

// True while a test has the file system make no unnamed files (testing::RefuseUnnamedFiles).
bool UnnamedFilesRefused();

// fsync(2), told first to the watcher a test set (testing::WatchFlushes).
int Fsync(int fd);

// 0 outside every PairAnswers; inside, the number of the outermost one, fresh for each.
std::uint64_t PairScope();

// What the first open of `dos_path` gave while a PairAnswers lives (0 or its DOS error); nothing
// when the name has not been opened.
std::optional<int> KeptOpenResult(std::string_view dos_path);
// Resolve, answered from what an open of the same name found while a PairAnswers lives. Its
// `dos_path` is left empty when the name was there as written.
std::optional<HostName> ResolveAskedOnce(std::string_view dos_path, int* error);

// Closes what OpenRegular opened: a kept descriptor stays with its PairAnswers, for the next
// open of its name, until the PairAnswers or the name's creation forgets it. Returns what
// close(2) returns.
int CloseOpened(int fd, bool kept);

// Forgets what a PairAnswers kept of `dos_path`, which has been created or replaced, so the
// answer would be stale; without a name, everything it kept.
void ForgetAnswers(std::string_view dos_path = {});

// Keeps `fd`, open on a version just put in place under `dos_path`, as the name's answer for the
// rest of the pair, where `found`, what the name gave once the version was there, is that file:
// a look at the copy after it costs nothing. Takes the descriptor.
void KeepAsAnswer(std::string_view dos_path, int fd, const struct stat& found);

// Gives the open file `fd` the permission bits of the file `model` names, when it is there.
void TakePermissionsOf(int fd, std::string_view model);

// Writes all of `size` bytes at `offset` (or at the file position when offset is -1), going on
// after partial writes. Returns the number of bytes stored.
std::size_t WriteFully(int fd, const char* data, std::size_t size, off_t offset);

// Change notices (an inotify instance, non-blocking, closed on exec) that may live until the
// program's end, and their close. The program's end hands those still open to a child, since
// the kernel's release of them would hold the end up.
int OpenNotices();
void CloseNotices(int fd);

// A folder of the system's own disk: "/", or the folder a test took as that disk.
const std::string& SystemDisk();

// ---- Resets (tests) ----

void ResetResults();
void ResetSignal();
void ResetDrives();
void ResetCurrentDir();
void ResetListings();
void ResetFileMode();
void ResetTempNames();
void ResetMountTable();

}  // namespace dos::internal
