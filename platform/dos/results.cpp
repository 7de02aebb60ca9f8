// I/O results, the errno mapping, and the fatal runtime error.

#include <dlfcn.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/dos/dos.h"
#include "platform/dos/internal.h"

namespace dos {
namespace {

int pending_result = kOk;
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

}  // namespace

namespace internal {

void FailAt(int number, const void* place) {
  // A box that itself ends in a runtime error must not open again.
  static bool showing = false;
  char text[64];
  FormatRuntimeError(number, place, text);
  if (runtime_error_box != nullptr && !showing) {
    showing = true;
    runtime_error_box(text);
  } else {
    RunEndHooks();  // the terminal is restored first, so the text stays readable after the end
    std::fprintf(stderr, "%s\n", text);
  }
  EndProgram(number);
}

}  // namespace internal

int IoResult() {
  int result = pending_result;
  pending_result = kOk;
  return result;
}

__attribute__((noinline)) void IoCheck() {
  if (pending_result != kOk) internal::FailAt(IoResult(), __builtin_return_address(0));
}

__attribute__((noinline)) void RuntimeError(int number) {
  internal::FailAt(number, __builtin_return_address(0));
}

void SetRuntimeErrorBox(RuntimeErrorBox box) {
  runtime_error_box = box;
}

namespace internal {

void Fail(int error) {
  if (pending_result == kOk) pending_result = error;
}

int TakeResult() {
  return IoResult();
}

void RestoreResult(int result) {
  pending_result = result;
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
  pending_result = kOk;
}

}  // namespace internal
}  // namespace dos
