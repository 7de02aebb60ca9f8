// Faults that tests inject into the file services, and the reset between tests.

#include "platform/dos/dos.h"
#include "platform/dos/internal.h"

namespace dos {
namespace {

// One fault: counts calls down to the one that fails first; from then on every call fails.
class Fault {
 public:
  void FailFrom(int n) {
    calls_left_ = n > 0 ? n : 0;
    failing_ = false;
  }
  bool Armed() const { return calls_left_ > 0 || failing_; }
  bool NextFails() {
    if (calls_left_ > 0 && --calls_left_ == 0) failing_ = true;
    return failing_;
  }

 private:
  int calls_left_ = 0;
  bool failing_ = false;
};

Fault write_fault;
Fault read_fault;
Fault allocation_fault;
void (*write_watcher)() = nullptr;

}  // namespace

namespace internal {
bool NextWriteFails() {
  if (write_watcher != nullptr) write_watcher();
  return write_fault.NextFails();
}
bool NextReadFails() {
  return read_fault.NextFails();
}
bool NextAllocationFails() {
  return allocation_fault.NextFails();
}
bool ReadsOrWritesMayFail() {
  return read_fault.Armed() || write_fault.Armed() || write_watcher != nullptr;
}
}  // namespace internal

namespace testing {

void FailWritesFrom(int n) {
  write_fault.FailFrom(n);
}
void FailReadsFrom(int n) {
  read_fault.FailFrom(n);
}
void FailAllocationsFrom(int n) {
  allocation_fault.FailFrom(n);
}
void WatchWrites(void (*watcher)()) {
  write_watcher = watcher;
}

void ResetForTesting() {
  write_fault.FailFrom(0);
  read_fault.FailFrom(0);
  allocation_fault.FailFrom(0);
  write_watcher = nullptr;
  internal::ResetResults();
  internal::ResetSignal();
  internal::ResetFileMode();
  internal::ResetDrives();
  internal::ResetCurrentDir();
  internal::ResetListings();
  internal::ResetTempNames();
  internal::ResetMountTable();
}

}  // namespace testing
}  // namespace dos
