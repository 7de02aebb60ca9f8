// I/O results, the errno mapping, and the fatal runtime error.

#include <dlfcn.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/dos/dos.h"
#include "platform/dos/internal.h"

namespace dos {
namespace {

IoFailure pending;  // its result is pending_result's
int& pending_result = pending.result;
RuntimeErrorBox runtime_error_box = nullptr;

// The place of a call as the runtime-error message shows it: the offset of the return address
// in the program's image, split into two 16-bit halves, so that the same failing call always
// shows the same place whatever address the image was loaded at.
void FormatRuntimeError(int number, const void* place, char (&text)[64]) {
  std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(place);
  Dl_info info;
  if (dladdr(place, &info) != 0 && info.dli_fbase != nullptr) {
    offset -= reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  }
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", number % 1000,
                static_cast<unsigned>((offset >> 16) & 0xFFFF),
                static_cast<unsigned>(offset & 0xFFFF));
}

// The file named as the current directory sees it, so the words say which file it was.
std::string Absolute(std::string_view dos_path) {
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (dos_path.size() >= 3 && dos_path[1] == ':' && separator(dos_path[2])) {
    return std::string(dos_path);
  }
  std::string directory = CurrentDir();
  if (!dos_path.empty() && separator(dos_path[0])) return directory.substr(0, 2) + dos_path.data();
  if (!directory.ends_with('\\')) directory += '\\';
  return directory + std::string(dos_path);
}

// "mirrabel: FILE: REASON (runtime error NNN)", without the file when the call named none.
std::string FailureInWords(const IoFailure& failure) {
  std::string line = "mirrabel: ";
  if (!failure.file.empty()) line += Absolute(failure.file) + ": ";
  char number[32];
  std::snprintf(number, sizeof number, " (runtime error %03d)", failure.result % 1000);
  return line + ReasonInWords(failure.host_error, failure.result) + number;
}

}  // namespace

namespace internal {

void FailAt(const IoFailure& failure, const void* place) {
  // A box that itself ends in a runtime error must not open again.
  static bool showing = false;
  char text[64];
  FormatRuntimeError(failure.result, place, text);
  std::string words = FailureInWords(failure);
  if (runtime_error_box != nullptr && !showing) {
    showing = true;
    runtime_error_box(text);
  } else {
    words = std::string(text) + "\n" + words;
  }
  // The terminal is given back first, so the words stay readable after the end.
  EndProgramSaying(failure.result, words);
}

}  // namespace internal

int IoResult() {
  return TakeIoFailure().result;
}

IoFailure TakeIoFailure() {
  IoFailure taken = std::move(pending);
  pending = IoFailure{};
  return taken;
}

__attribute__((noinline)) void IoCheck() {
  if (pending_result != kOk) internal::FailAt(TakeIoFailure(), __builtin_return_address(0));
}

__attribute__((noinline)) void IoCheck(std::string_view file) {
  if (pending_result == kOk) return;
  IoFailure failure = TakeIoFailure();
  failure.file = file;
  internal::FailAt(failure, __builtin_return_address(0));
}

__attribute__((noinline)) void RuntimeError(int number) {
  internal::FailAt(IoFailure{number, {}, 0}, __builtin_return_address(0));
}

__attribute__((noinline)) void RuntimeError(const IoFailure& failure) {
  internal::FailAt(failure, __builtin_return_address(0));
}

std::string ReasonInWords(int host_error, int dos_error) {
  switch (host_error) {
    case ENOSPC:
      return "the disk is full";
    case EDQUOT:
      return "the disk quota is used up";
    case EFBIG:
      return "the file is too large for the disk";
    case EROFS:
      return "the disk is read-only";
    case EACCES:
    case EPERM:
      return "access is denied";
    case ENOENT:
      return "it does not exist";
    case ENOTDIR:
      return "a part of its path is not a folder";
    case EEXIST:
      return "a file of that name is in the way";
    case EISDIR:
      return "it is a folder";
    case ENAMETOOLONG:
      return "its name is too long";
    case ELOOP:
      return "its path has too many symbolic links";
    case EIO:
      return "the disk could not be read or written";
    case EMFILE:
    case ENFILE:
      return "too many files are open";
    case ENOMEM:
      return "there is not enough memory";
    case ENOLCK:
    case ENOSYS:
    case EOPNOTSUPP:
      return "its file system cannot do that";
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENOTCONN:
    case ESTALE:
      return "its drive does not answer";
    case ENOMEDIUM:
    case ENODEV:
      return "its drive is not there";
    default:
      break;
  }
  switch (dos_error) {
    case kFileNotFound:
      return "the file does not exist";
    case kPathNotFound:
      return "the folder does not exist";
    case kTooManyOpenFiles:
      return "too many files are open";
    case kAccessDenied:
      return "access is denied";
    case kInvalidDrive:
      return "the drive is missing";
    case kReadError:
      return "it could not be read";
    case kWriteError:
      return "it could not be written";
    case kFileNotOpen:
    case kFileNotOpenForInput:
    case kFileNotOpenForOutput:
      return "the file was not open for that";
    case kDriveNotReady:
      return "the drive is not ready";
    case kOutOfMemory:
      return "there is not enough memory";
    default:
      return "error " + std::to_string(dos_error);
  }
}

void SetRuntimeErrorBox(RuntimeErrorBox box) {
  runtime_error_box = box;
}

namespace internal {

void Fail(int error) {
  Fail(error, {});
}

void Fail(int error, std::string_view dos_path, int host_error) {
  if (pending_result != kOk) return;
  int cause = errno;
  if (host_error == 0 && cause != 0 && NameError(cause) == error) host_error = cause;
  pending = IoFailure{error, std::string(dos_path), host_error};
}

IoFailure TakeResult() {
  return TakeIoFailure();
}

void RestoreResult(IoFailure result) {
  pending = std::move(result);
}

int PendingResult() {
  return pending_result;
}

int NameError(int host_errno) {
  switch (host_errno) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kWriteError;
    case ENOMEM:
      return kOutOfMemory;
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENOTCONN:
    case ESTALE:
    case ENOMEDIUM:
    case ENODEV:
      return kDriveNotReady;
    default:  // EACCES, EPERM, EISDIR, EROFS, ETXTBSY, ENXIO, EXDEV, EEXIST, EIO ...
      return kAccessDenied;
  }
}

void ResetResults() {
  pending = IoFailure{};
}

}  // namespace internal
}  // namespace dos
