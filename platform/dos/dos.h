#pragma once

// The file and disk services the program relies on, on Linux.
//
// Paths are DOS paths ("C:\home\ann\report.doc", "A:\REPORT.DOC", or relative to the current
// drive and directory). Drive C: is the host root; every other drive is a symbolic link in the
// folder dosdevices/ of the program's home, present while its target is a mounted volume, a
// folder in one, or a folder of this machine's own disk where the system mounts no volume.
//
// The services that open, make and remove files take a path as naming exactly one file: each
// name as written (the drive letter in either case). Only the program's own files in its home
// are also found under another case. What the user types goes through HostPathOf and ChangeDir.
//
// Every service leaves an I/O result: 0, or a DOS error number. A failing service keeps the
// first error that is pending; a later success does not clear it. Tested callers read and
// clear it with IoResult(); fatal callers go through IoCheck(), which ends the program with
// the runtime-error box when an error is pending.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/counted_string.h"

namespace dos {

// DOS names ignore the case of ASCII letters only; so do the window system's names of
// templates, classes and resources.
inline char FoldCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
inline bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// DOS error numbers, as the I/O result gives them.
enum : int {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidDrive = 15,
  kReadError = 100,
  kWriteError = 101,
  kFileNotOpen = 103,
  kFileNotOpenForInput = 104,
  kFileNotOpenForOutput = 105,
  kDriveNotReady = 152,
  kOutOfMemory = 203,
  // Not a DOS number (DOS names could not differ in case only): a name typed without regard to
  // case that matches several names of its folder, none of them exactly, names no one file.
  kAmbiguousName = 123,
};

// ---- I/O results and the fatal runtime error ----

// Returns the pending I/O result and clears it.
int IoResult();

// The pending I/O result with what it came from.
struct IoFailure {
  int result = kOk;
  // The file the failing call was about, as the caller named it (made absolute when it is
  // shown); empty when the call named none.
  std::string file;
  int host_error = 0;  // the host's errno behind the result, 0 when it is not known
};
// Returns the pending I/O result with what it came from, and clears it, as IoResult() does.
IoFailure TakeIoFailure();

// The one path for fatal file calls: when an I/O result is pending, shows
// "Runtime error NNN at SSSS:OOOO." and ends the program with NNN. Otherwise returns.
// Once the terminal is given back, one line on standard error says in words what failed and
// why: "mirrabel: C:\home\ann\.local\share\mirrabel\MRB1.MRB: the disk is full (runtime
// error 101)".
void IoCheck();
// As IoCheck(), with `file` named as what failed: the file the caller was working on, of which
// the failing call may have touched only a part, such as its new version.
void IoCheck(std::string_view file);

// Shows "Runtime error NNN at SSSS:OOOO." (system-modal, error icon) and ends the program
// with exit code `number`. SSSS:OOOO is the place of the caller in the program's image.
[[noreturn]] void RuntimeError(int number);
// As RuntimeError(failure.result), with the failure's words on standard error as IoCheck() has.
[[noreturn]] void RuntimeError(const IoFailure& failure);

// A few words for what the host's errno, or else a DOS error number, means to a user: "the
// disk is full", "access is denied".
std::string ReasonInWords(int host_error, int dos_error = kOk);

// The window system installs the box that shows a runtime error; until it does, the text
// goes to standard error.
using RuntimeErrorBox = void (*)(const char* text);
void SetRuntimeErrorBox(RuntimeErrorBox box);

// ---- Ending the program ----

// Ends the program at once with `code`, from anywhere, open dialogs included: runs the
// registered end hooks in reverse order (restore the terminal, release the single-instance
// lock), then exits without unwinding.
[[noreturn]] void EndProgram(int code);
// As EndProgram, and once the terminal is given back (after the end hooks), writes `line` and
// a line end on standard error, for what the user must read after the program has gone.
[[noreturn]] void EndProgramSaying(int code, std::string_view line);
using EndHook = void (*)();
void AtProgramEnd(EndHook hook);

// SIGTERM, SIGHUP and SIGINT only record that the program was asked to end; the message loop
// reads the request at its next turn, so nothing ends inside a copy or a save. The handlers do
// not restart an interrupted wait, so a loop blocked on input wakes up and sees the request.
void InstallSignalHandlers();
int PendingSignal();  // the signal number asked, or 0

// ---- Memory ----

// A block of `size` bytes, or nullptr when the request cannot be met.
void* TryGetMem(std::size_t size);
// A block of `size` bytes; a request that cannot be met is fatal (runtime error 203).
void* GetMem(std::size_t size);
void FreeMem(void* block);

// ---- The program's home and the drives ----

// The program's home: $XDG_DATA_HOME/mirrabel, or ~/.local/share/mirrabel, created with mode
// 0700 when missing, with the drive table's folder dosdevices/ in it. Host path, without a trailing
// slash. Read from the environment once; ResetForTesting() reads it again.
const std::string& HomeHostDir();
// The user's own home folder: $HOME, or the user's entry in the system when it is unset.
std::string UserHomeHostDir();
// The drive table's folder in the home: a link <letter>: in it gives a drive its folder.
inline constexpr std::string_view kDriveTableFolderName = "dosdevices";
// The single instance's lock and socket in the home, which no other file there may take.
inline constexpr std::string_view kLockFileName = "MIRRABEL.LCK";
inline constexpr std::string_view kSocketFileName = "MIRRABEL.SCK";

// Start-up calls this before anything else: when the DOS path of the home leaves no room for
// the names of the program's files in it within 255 bytes (ProgramDir followed by MRB1000.MRB,
// MIRRABEL.INX or MIRRABEL.CPY), it says so on standard error, naming the home and how to choose
// another (XDG_DATA_HOME), and ends the program with exit code 1, with nothing made or written.
// Otherwise it returns.
void CheckHomeFitsNames();
// Start-up calls this next: it makes the home (and the folders above it) when it is not there,
// and when that cannot be done (a read-only disk, a file in the way) says so on standard error,
// naming the folder and why, and ends the program with exit code 1. Otherwise it returns.
void CheckHomeIsMade();

// The executable's full DOS path: the home's DOS path followed by "\MIRRABEL.EXE".
CountedString ExecutablePath();

// Total and free bytes of a drive by number (1 = A:), -1 when the drive is missing, not
// mounted, or does not answer within 5 seconds. Free bytes are those available to the user.
std::int64_t DiskSize(int drive);
std::int64_t DiskFree(int drive);

// The drives other than C: that have a link in the drive table, by either case of their letter,
// in drive order, whether or not they are present: only the table is read.
std::vector<int> LinkedDrives();

// The host folder of a present drive, or nothing for a missing one.
std::optional<std::string> DriveTarget(int drive);

// The host path a DOS path that the user typed names (relative names against the current drive
// and directory): each name as written, or else the one name of its folder that equals it but
// for case. Sets *error (15 missing drive, 3 path not found, kAmbiguousName when several names
// of a folder equal a name but for case and none is it exactly) and returns nothing when it
// cannot be translated.
std::optional<std::string> HostPathOf(std::string_view dos_path, int* error);

// The canonical DOS path of a host path: under the drive whose target, links resolved, is the
// longest prefix of the file's real path; C: when no other drive holds it. Not cut to 255.
std::string DosPathOf(const std::string& host_path);

// Changes the current drive and directory, its names matched as HostPathOf matches them. A
// leading drive letter and colon changes the drive (15 when the drive is missing); 3 when the
// directory does not exist, kAmbiguousName as for HostPathOf.
void ChangeDir(std::string_view dos_path);
// The current drive and directory as a DOS path ("C:\home\ann").
std::string CurrentDir();

// ---- Files by name ----

// Erases a closed file (5 when it is read-only, 2 when missing).
void Erase(std::string_view dos_path);
// Renames a closed file; fails (5) when `to` exists.
void Rename(std::string_view from, std::string_view to);
// Puts `from` in the place of `to` in one step (to may exist), and by default flushes the
// directory, so that a crash leaves either the old file or the new one (with `from` flushed
// first). When `to` is a symbolic link, the file it points to is replaced and the link stays. A
// read-only `to` is not replaced (5), as it is not erased. The file keeps its stamp, as a DOS
// rename keeps it: where the file system stamps a file as it renames it, the stamp is set back.
enum class Flush : std::uint8_t {
  kFolder,   // the directory's entries go to the disk before the call returns
  kNothing,  // the rename is left to the host's own pace (a file that was not flushed either)
};
void RenameOver(std::string_view from, std::string_view to, Flush flush = Flush::kFolder);

// True when `dos_path` is a regular file with one link that is not read-only, or missing, in a
// writable directory: a new version can then be written beside it and renamed over it.
bool CanReplaceBeside(std::string_view dos_path);
// A fresh name "<dir>\.<name>.mrb-<random>" in the directory that holds the file `dos_path`
// names (the directory of the file a symbolic link points to, when it is one), or an empty
// string when there is none or it would be longer than 255 bytes.
CountedString TempNameBeside(std::string_view dos_path);
// Makes a file under a fresh TempNameBeside(dos_path): `create` is handed each name and says
// whether it made the file; a name that something took in the meantime is given up for another,
// three times at most. The name made, or an empty one.
CountedString CreateUnderNameBeside(std::string_view dos_path,
                                    const std::function<bool(const CountedString&)>& create);
// True when the last name of `dos_path` has the form TempNameBeside gives: a dot, a file's name,
// ".mrb-" and eight lower-case letters or digits. Only such a name is erased as a copy's
// leftover, whatever a damaged copy record says.
bool IsTempNameBeside(std::string_view dos_path);
// True when the folder is on the file system of the host's root (/): the machine's own disk,
// which never goes to another machine, as a stick or a share does. False when it cannot be asked.
bool OnTheSystemDisk(std::string_view dos_folder);
// The names in a folder that begin with a dot and hold the mark ".mrb-" of the names copies
// leave beside their targets: temporary files (TempNameBeside) and the markers of copies in
// place. Plain names, in the folder's order; none when the folder cannot be read.
std::vector<std::string> NamesLeftByCopiesIn(std::string_view dos_folder);
// True when the files `dos_path` and `other` name (either may be missing) are in one folder,
// symbolic links followed: a new version written as `other` can be renamed over `dos_path` in
// one step.
bool InSameFolder(std::string_view dos_path, std::string_view other);
// True when `dos_path` and `other` both name something that is there and it is one thing on the
// disk (a file or a folder; symbolic links followed, hard links alike).
bool SameFile(std::string_view dos_path, std::string_view other);

// What the user may do with a file, as the host decides it: permission bits, the user's groups,
// a volume that refuses. A file that is there but may not be read is not a missing file.
// True when the name names a regular file that is there and that this user may not open for
// reading.
bool CannotBeRead(std::string_view dos_path);
// True when the name names nothing yet (whether it can be made is the creation's answer), or a
// regular file without the read-only attribute that this user may open for writing.
bool MayWrite(std::string_view dos_path);

// ---- Packed DOS time stamps ----

// DOS date in the high 16 bits (year-1980, month, day), time in the low 16 (hours, minutes,
// seconds/2). Taken in UTC, so a later moment packs to a larger value. 0 means no stamp.
using PackedTime = std::uint32_t;
PackedTime PackTime(std::time_t utc);  // clamped to 1980-01-01 00:00:00 .. 2107-12-31 23:59:58
std::time_t UnpackTime(PackedTime packed);
constexpr PackedTime kOldestStamp = (0u << 25) | (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00

// ---- Open files ----

// The access mode for opening an existing untyped file. Creating ignores it. Under mode 2 a
// file that is not read-only but that the host will not open for writing (a read-only volume,
// another user's file) is opened for reading, and fails only on a write (5).
enum class AccessMode : std::uint8_t { kReadOnly = 0, kReadWrite = 2 };
void SetFileMode(AccessMode mode);
AccessMode FileMode();  // kReadWrite unless a caller selected kReadOnly

// While one lives (the engine makes one for each pair it balances), an untyped file opened
// again under the same name is served by the descriptor its first open gave, and a name that
// failed to open fails again with the same error without asking the host: one open of a
// pair's newer file serves its presence test, its stamp, its size and the copy. The file is
// opened for reading only: under mode 2 a file without the read-only attribute opens but takes
// no write (5); the steps of a pair create the files they write. Creating a file, or putting a
// new version in its place, forgets what was kept of its name; the end of the outermost one
// forgets everything. A file opened while one lives is closed before it ends.
class PairAnswers {
 public:
  PairAnswers();
  ~PairAnswers();
  PairAnswers(const PairAnswers&) = delete;
  PairAnswers& operator=(const PairAnswers&) = delete;
};

// What tells one version of a file from a later one: its size and when it was last written.
struct FileVersion {
  std::int64_t size = 0;
  std::time_t modified = 0;  // UTC seconds, as the host keeps them (not halved)
};
// The version of the regular file a name names, or nothing when it does not open for reading.
// Leaves the I/O result as it was.
std::optional<FileVersion> VersionOf(std::string_view dos_path);

// A text file: lines end at CR (an LF right after it belongs to the line end), a lone LF is an
// ordinary character, Ctrl-Z (26) ends the file. Only regular files open; a directory, FIFO or
// device fails with 5 and nothing blocks.
namespace internal {
enum class Opening;
}  // namespace internal

class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();  // closes a file still open, without a result

  void OpenForReading(std::string_view dos_path);
  // Creates or truncates; 5 for a read-only file. `mode_of`, when not empty, names the file
  // whose permission bits the new file takes (a new file: 0666 less the umask).
  void Create(std::string_view dos_path, std::string_view mode_of = {});
  // Creates a file under a name that nothing has yet (5 when something has, if only a link),
  // as Create does otherwise.
  void CreateNew(std::string_view dos_path, std::string_view mode_of = {});
  // Opens for writing at the end, after cutting the file at a Ctrl-Z in its last 128 bytes.
  void OpenForAppend(std::string_view dos_path);

  // Reads at most `capacity` bytes of the current line, stopping before CR or Ctrl-Z, then
  // skips the rest of the line and its CR LF. At the end of the file: an empty string.
  CountedString ReadLine(std::size_t capacity = CountedString::kCapacity);
  // True at the physical end or before a Ctrl-Z.
  bool Eof();

  void Write(std::string_view text);
  void WriteLine(std::string_view text);  // text, then CR LF
  // Writes out what is buffered and asks the disk to keep it (fsync).
  void Flush();
  void Close();

  bool IsOpen() const { return fd_ >= 0; }

 private:
  void StartWriting(std::string_view dos_path, internal::Opening how, std::string_view mode_of);
  void CloseQuietly();
  int Peek();  // the next byte without taking it, or -1 at the end or after a failed read
  bool FillBuffer();
  void Put(std::string_view text);
  bool FlushBuffer();
  bool CanRead();
  bool CanWrite();

  int fd_ = -1;
  std::string name_;  // as the caller named it, for what a failure names
  bool writing_ = false;
  bool ended_ = false;  // Ctrl-Z or a read error seen
  std::size_t start_ = 0, end_ = 0;
  char buffer_[4096] = {};
};

// An untyped file with a record size. Reads and writes go on whatever is pending, so a copy
// loop runs to the end of its source and one final test sees the first error.
class BlockFile {
 public:
  BlockFile();
  BlockFile(const BlockFile&) = delete;
  BlockFile& operator=(const BlockFile&) = delete;
  ~BlockFile();  // closes a file still open, without a result

  // Opens an existing file under FileMode(): read-only, or read/write, which a read-only file
  // (owner-write bit clear) refuses with 5, also for root.
  void Open(std::string_view dos_path, std::size_t record_size);
  // Creates or truncates; 5 for a read-only file. `mode_of`, when not empty, names the file
  // whose permission bits the new file takes (a new file: 0666 less the umask).
  void Create(std::string_view dos_path, std::size_t record_size, std::string_view mode_of = {});
  // Creates a file under a name that nothing has yet (5 when something has, if only a link),
  // as Create does otherwise.
  void CreateNew(std::string_view dos_path, std::size_t record_size, std::string_view mode_of = {});
  // Starts a new version of the file `dos_path` names (or of the missing file it would name),
  // unnamed, in the folder of that file (of the file a symbolic link points to), with its
  // permission bits (a new file: 0666 less the umask). Close puts it in the file's place in one
  // step, after flushing the folder when `flush` says so, unless an I/O error is pending: then
  // the new version goes and the file stays as it was. Returns false, with nothing open and no
  // result left, when the file system makes no unnamed files or the name is neither missing
  // nor a regular file with one link that is not read-only in a writable folder.
  bool CreateBeside(std::string_view dos_path, std::size_t record_size, Flush flush);

  // Reads up to `records` records; returns how many were read. A failing read leaves 100
  // pending and makes Eof() true.
  std::size_t Read(void* buffer, std::size_t records);
  // Writes `records` records; returns how many were taken. Writing is held back and done in
  // larger pieces: a short write leaves 101 pending, at the latest by Sync() or Close().
  std::size_t Write(const void* buffer, std::size_t records);
  // Moves the bytes from `source`'s position to its end onto this file's position, in the
  // kernel, where both files allow that; otherwise leaves both positions for the block loop.
  // Errors as the loop gives them: 100 from a failing source, which then ends; 101 when the
  // disk takes no more, and the source is taken to its end. A source that turns out shorter
  // ends where it ends.
  void CopyRestOf(BlockFile& source);
  // The position, in records, from which the next read or write goes on.
  void Seek(std::int64_t record);
  // Cuts the file at the position.
  void Truncate();
  bool Eof();            // the position has reached the size (or a read failed)
  std::int64_t Size();   // in records
  PackedTime GetTime();  // as at the open, or as set; 0 when not open; no result
  // Survives the close when set after the last write: a file made by Create, CreateNew or
  // CreateBeside has its stamp read back once it is closed (and in its place), and set again by
  // name where the file system moved it (some stamp a file as it closes).
  void SetTime(PackedTime stamp);
  void Sync();  // writes out what is buffered and fsyncs
  void Close();
  // After the close of a file made and stamped as above: its version as read back in its place,
  // when that found the stamp as set; nothing otherwise.
  const std::optional<FileVersion>& VersionLeft() const { return version_left_; }

  bool IsOpen() const { return fd_ >= 0; }

 private:
  struct Buffers;
  void StartNew(std::string_view dos_path, std::size_t record_size, internal::Opening how,
                std::string_view mode_of);
  void CloseQuietly();
  void Begin(std::size_t record_size, std::int64_t size, std::time_t mtime);
  int PutInPlace();
  bool IsUsable();
  Buffers& BuffersForUse();
  void WriteOut();
  void ApplyPendingStamp();

  int fd_ = -1;
  bool kept_ = false;  // fd_ is a descriptor that a PairAnswers keeps
  std::size_t record_size_ = 1;
  bool failed_read_ = false;
  bool writable_ = false;
  std::int64_t position_ = 0;  // in bytes, as the program sees it
  std::int64_t size_ = 0;      // in bytes, as the program sees it
  // Read-ahead and write-behind buffers, so the program's 32000-byte blocks cost no more
  // system calls than a plain copy; allocated on the first read or write, so a file opened
  // only for its stamp costs no more than the open.
  std::unique_ptr<Buffers> buffers_;
  PackedTime stamp_ = 0;            // the file's stamp as the program sees it
  bool has_pending_stamp_ = false;  // set by SetTime, to be put on the file
  // The host path a file that this object made ends at once closed, where a stamp set on it is
  // read back; empty for a file opened as it was.
  std::string made_at_;
  std::optional<FileVersion> version_left_;
  // For a new version started by CreateBeside: the host path of the file it replaces, whether
  // that was there, and whether its folder is flushed after the replacement.
  std::string replaces_;
  std::string replaced_name_;  // its DOS name, as the caller gave it
  bool replaces_existing_ = false;
  Flush replace_flush_ = Flush::kNothing;
};

// ---- Test support ----

namespace testing {
// The next `n`-th write (1 = the next one) and every later one fail as a full disk does: the
// write stores nothing and leaves 101. A write is one call of BlockFile::Write,
// TextFile::Write or TextFile::WriteLine. 0 switches the fault off.
void FailWritesFrom(int n);
// The next `n`-th read (1 = the next one) and every later one fail as a pulled disk does: the
// read gives nothing, leaves 100 and ends the file. A read is one call of BlockFile::Read or
// TextFile::ReadLine. 0 switches the fault off.
void FailReadsFrom(int n);
// The next `n`-th memory request (1 = the next one) and every later one fail. 0 switches the
// fault off.
void FailAllocationsFrom(int n);
// Calls `watcher` before every write as counted above, so that a test can end the program or
// pull its disk at a chosen write; meanwhile a copy moves its bytes block by block, each block
// a write, not in one step of the kernel's. nullptr stops.
void WatchWrites(void (*watcher)());
// Takes `host_dir` as a mounted volume whatever the mount table and the system's mount places
// say of it, so tests can map drives to folders of their own. Any other folder gets the real
// check.
void AcceptAsVolume(const std::string& host_dir);
// Reads the mount table from the file `path` (in the form of /proc/self/mountinfo) in place of
// the kernel's, at every question, so that a test can make a volume look like another kind.
// An empty path goes back to the kernel's table.
void ReadMountTableFrom(const std::string& path);
// Takes `host_dir` as a place where the system mounts a volume, as an entry of /etc/fstab
// names one: a drive linked to it is present only while a volume is mounted there.
void NameAsMountPlace(const std::string& host_dir);
// Calls `watcher` with the descriptor of every file or folder the file services are about to
// flush to the disk (fsync), so a test can see what is on the disk at that moment. nullptr stops.
void WatchFlushes(void (*watcher)(int fd));
// While refused, BlockFile::CreateBeside answers as on a file system that makes no unnamed files
// (a FAT stick), so the copy takes its temporary name.
void RefuseUnnamedFiles(bool refuse);
// The next `count` names TempNameBeside picks are taken by someone else at once, as an empty
// file, as if another program made that name between its choice and the creation.
void TakeTempNamesAsPicked(int count);
// DiskFree(drive) answers `bytes` until reset (the space test's exact boundaries).
void SetDiskFree(int drive, std::int64_t bytes);
// From StallDriveQueries(drive) to ResumeDriveQueries(), the queries of that drive (0: of every
// drive other than C:) do not answer, as those of a network drive whose server has gone away;
// the callers give up after their 5 seconds. Resuming waits until the held queries have ended.
void StallDriveQueries(int drive = 0);
void ResumeDriveQueries();
// Takes the volume that holds `host_dir` as the system's own disk in place of the one of "/":
// C:'s size and free bytes are that volume's, and OnTheSystemDisk answers for it, so that a test
// can fill the disk that a machine's working files are on.
void TakeAsSystemDisk(const std::string& host_dir);
// Clears injected faults, the write and flush watchers, the refusal of unnamed files, the temporary
// names still to be taken, what a PairAnswers kept, the pending result, the recorded signal, the
// access mode, the current drive and directory (C:\), the cached home, so that the next call reads
// XDG_DATA_HOME again, the accepted volumes, the free-space answers, a stall of the drive queries,
// a mount table read from a file, the places named as mount places and the disk taken as
// the system's own.
void ResetForTesting();
}  // namespace testing

}  // namespace dos
