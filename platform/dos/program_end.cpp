// Ending the program, the end-of-program signals, and memory blocks.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/internal.h"

namespace dos {
namespace {

std::vector<EndHook>& EndHooks() {
  static std::vector<EndHook> hooks;
  return hooks;
}

volatile std::sig_atomic_t requested_signal = 0;

void RecordSignal(int number) {
  requested_signal = number;
}

}  // namespace

void EndProgram(int code) {
  internal::RunEndHooks();
  std::fflush(nullptr);
  _exit(code);
}

void EndProgramSaying(int code, std::string_view line) {
  internal::RunEndHooks();
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(nullptr);
  _exit(code);
}

void AtProgramEnd(EndHook hook) {
  EndHooks().push_back(hook);
}

void InstallSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = RecordSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait for input returns, and the loop sees the request
  for (int number : {SIGTERM, SIGHUP, SIGINT}) sigaction(number, &action, nullptr);
}

int PendingSignal() {
  return requested_signal;
}

void* TryGetMem(std::size_t size) {
  if (internal::NextAllocationFails()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

__attribute__((noinline)) void* GetMem(std::size_t size) {
  void* block = TryGetMem(size);
  if (block == nullptr)
    internal::FailAt(IoFailure{kOutOfMemory, {}, 0}, __builtin_return_address(0));
  return block;
}

void FreeMem(void* block) {
  std::free(block);
}

namespace internal {

void RunEndHooks() {
  // A hook may itself end the program; the hooks already run are gone from the list, so the
  // remaining ones still run once each.
  std::vector<EndHook>& hooks = EndHooks();
  while (!hooks.empty()) {
    EndHook hook = hooks.back();
    hooks.pop_back();
    hook();
  }
}

void ResetSignal() {
  requested_signal = 0;
}

}  // namespace internal

}  // namespace dos
