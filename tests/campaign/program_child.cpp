#include "tests/campaign/program_child.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "platform/dos/dos.h"
#include "platform/win/display/scripted/scripted_display.h"
#include "platform/win/win.h"
#include "tests/support/temp_home.h"
#include "ui/command_line.h"
#include "ui/startup.h"

namespace campaign {
namespace {

using testing_support::TempHome;

constexpr int kScriptRanOut = 86;
using Clock = std::chrono::steady_clock;

// ---- The child's report: a letter, then length-prefixed fields ----

int report_fd = -1;

void Send(char kind, const std::vector<std::string>& fields = {}) {
  std::string record(1, kind);
  for (const std::string& field : fields) record += std::to_string(field.size()) + ":" + field;
  for (std::size_t sent = 0; sent < record.size();) {
    ssize_t written = write(report_fd, record.data() + sent, record.size() - sent);
    if (written <= 0) return;
    sent += static_cast<std::size_t>(written);
  }
}

// ---- What the child knows of its run ----

World* world = nullptr;
RunPlan plan;
long moments = 0;

// What a power cut leaves of each file: its bytes and stamp as last flushed, or as they were
// when the run began.
struct Durable {
  std::string bytes;
  timespec mtime{};
};
std::map<std::pair<dev_t, ino_t>, Durable> durable;

// The disks whose writes the program flushes: the stick, and the home for its own files. A
// copy onto the machine's own disk is left to the host's pace, whose file system keeps a file
// renamed over another whole across a crash.
std::vector<std::string> FoldersAtRisk() {
  return {world->Home(plan.side), world->Folder(Place::kStick)};
}

std::string BytesOfDescriptor(int fd) {
  std::string bytes;
  char chunk[65536];
  off_t at = 0;
  for (ssize_t got; (got = pread(fd, chunk, sizeof chunk, at)) > 0; at += got) {
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return bytes;
}

// The program's own descriptor may be open for writing only: its file is read through a
// descriptor of the campaign's own.
void KeepAsDurable(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return;
  int reading = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
  durable[{status.st_dev, status.st_ino}] = {BytesOfDescriptor(reading >= 0 ? reading : fd),
                                             status.st_mtim};
  if (reading >= 0) close(reading);
}

void KeepAllAsDurable() {
  for (const std::string& folder : FoldersAtRisk()) {
    for (const std::string& name : TempHome::NamesIn(folder)) {
      int fd = open((folder + "/" + name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0) continue;
      KeepAsDurable(fd);
      close(fd);
    }
  }
}

// Each file of the folders at risk either keeps what it holds or goes back to what a flush put
// on the disk; a file never flushed then keeps its name and loses its bytes. (Names are taken as
// durable: the program flushes its folders after each rename.)
void CutThePower() {
  for (const std::string& folder : FoldersAtRisk()) {
    for (const std::string& name : TempHome::NamesIn(folder)) {
      std::string path = folder + "/" + name;
      struct stat status;
      if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
      auto kept = durable.find({status.st_dev, status.st_ino});
      // The host may have written some unflushed bytes out before the cut, or not.
      if (((std::hash<std::string>{}(name) ^ static_cast<std::size_t>(plan.at_moment)) & 1) != 0) {
        continue;
      }
      int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) continue;
      if (kept == durable.end()) {
        // The stamp was journalled. Both times are given: exfat-fuse keeps the time of writing
        // where the access time is left out.
        timespec times[2] = {status.st_atim, status.st_mtim};
        if (ftruncate(fd, 0) != 0) std::perror(path.c_str());
        futimens(fd, times);
      } else if (BytesOfDescriptor(fd) != kept->second.bytes ||
                 status.st_mtim.tv_sec != kept->second.mtime.tv_sec) {
        if (ftruncate(fd, 0) != 0 ||
            pwrite(fd, kept->second.bytes.data(), kept->second.bytes.size(), 0) !=
                static_cast<ssize_t>(kept->second.bytes.size())) {
          std::perror(path.c_str());
        }
        timespec times[2] = {status.st_atim, kept->second.mtime};
        futimens(fd, times);
      }
      close(fd);
    }
  }
}

// What a pulled stick does to the files the program holds open on it: every read and write
// fails from then on. Each such descriptor is made to name a folder, which refuses both.
void CutOffTheStick() {
  std::string stick = world->Folder(Place::kStick);
  std::string stick_root = stick.substr(0, stick.rfind('/'));
  int refusing = open(world->Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const std::string& name : TempHome::NamesIn("/proc/self/fd")) {
    char target[4096];
    ssize_t length = readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    std::string path(target, static_cast<std::size_t>(length));
    bool on_stick = false;
    for (const std::string& root : {stick_root, world->StickMount()}) {
      on_stick = on_stick || path.rfind(root + "/", 0) == 0 || path == root;
    }
    if (on_stick) {
      dup3(refusing, std::atoi(name.c_str()), O_CLOEXEC);
    }
  }
  close(refusing);
}

// Whether the program holds a linked file open for writing under its own name, as a copy in
// place does (a new version written beside has another name, or none).
bool WritingInPlace() {
  for (const std::string& name : TempHome::NamesIn("/proc/self/fd")) {
    int fd = std::atoi(name.c_str());
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) continue;
    char target[4096];
    ssize_t length = readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    std::string path(target, static_cast<std::size_t>(length));
    if (IsLinkedName(path.substr(path.rfind('/') + 1))) return true;
  }
  return false;
}

void OnMoment() {
  if (plan.in_place_only && !WritingInPlace()) return;
  if (++moments != plan.at_moment || plan.fault == Fault::kNone) return;
  Send('K');
  switch (plan.fault) {
    case Fault::kNone:
      break;
    case Fault::kKill:
      raise(SIGKILL);
      break;
    case Fault::kPowerCut:
      CutThePower();
      raise(SIGKILL);
      break;
    case Fault::kPull:
      CutOffTheStick();
      umount2(world->StickMount().c_str(), MNT_DETACH);
      break;
  }
}

void OnFlush(int fd) {
  OnMoment();  // a cut at this moment comes before the flush
  if (plan.fault == Fault::kPowerCut) KeepAsDurable(fd);
}

void OnEnd() {
  Send('E', {std::to_string(moments)});
}

// The rights that let root read and write any file: without them a file's permission bits
// hold for the program as for any user.
bool DropFileRights() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (int right : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
    data[right / 32].effective &= ~(1u << (right % 32));
    data[right / 32].permitted &= ~(1u << (right % 32));
  }
  return syscall(SYS_capset, &header, data) == 0;
}

// The start of the windowed program, which the user leaves at once from the start-up selector.
// A message box on the way (none is expected) is told and answered with its default.
class StartAndQuit : public win::ScriptedDisplay {
 public:
  std::optional<int> AnswerMessageBox(const win::MessageBoxRecord& box) override {
    Send('B', {box.caption + ": " + box.text});
    win::UINT buttons = box.flags & 0x0F;
    return buttons == win::MB_YESNO || buttons == win::MB_YESNOCANCEL ? win::IDYES : win::IDOK;
  }
};

[[noreturn]] void RunChild(int error_output) {
  setenv("XDG_DATA_HOME", world->DataHome(plan.side).c_str(), 1);
  if (chdir(world->Home(plan.side).c_str()) != 0) std::perror("chdir");
  DropFileRights();
  dos::testing::ResetForTesting();
  dos::testing::TakeAsSystemDisk(world->Folder(WorkOf(plan.side)));
  win::testing::ResetWindowSystem();
  dos::AtProgramEnd(&OnEnd);
  if (plan.fault == Fault::kPowerCut) KeepAllAsDurable();
  dos::testing::WatchWrites(&OnMoment);
  dos::testing::WatchFlushes(&OnFlush);
  int code = 87;
  try {
    if (plan.balance) {
      // Its messages, one line each on standard error, go to the campaign.
      dup2(error_output, STDERR_FILENO);
      std::vector<std::string> options = {"mirrabel", "--balance", "Campaign", "--wait",
                                          plan.plug_at_prompt ? "3" : "0"};
      std::vector<char*> argv;
      for (std::string& option : options) argv.push_back(option.data());
      argv.push_back(nullptr);
      RunCommandLine(static_cast<int>(options.size()), argv.data());
    }
    static StartAndQuit display;
    win::SetDisplay(&display);
    display.Escape();
    StartProgram();
  } catch (const win::ScriptExhausted& exhausted) {
    Send('X', {exhausted.what()});
    code = kScriptRanOut;
  } catch (const std::exception& error) {
    Send('X', {std::string("the entry threw: ") + error.what()});
  }
  dos::EndProgram(code);
}

// Reads the child's records into `end`.
void ReadReport(const std::string& bytes, RunEnd& end) {
  std::size_t at = 0;
  auto field = [&]() {
    std::size_t colon = bytes.find(':', at);
    if (colon == std::string::npos) {
      at = bytes.size();
      return std::string();
    }
    std::size_t size = std::strtoul(bytes.substr(at, colon - at).c_str(), nullptr, 10);
    std::string text = bytes.substr(colon + 1, size);
    at = std::min(bytes.size(), colon + 1 + size);
    return text;
  };
  while (at < bytes.size()) {
    char kind = bytes[at++];
    if (kind == 'B') {
      end.messages.push_back(field());
    } else if (kind == 'K') {
      end.fault_struck = true;
    } else if (kind == 'E') {
      end.moments = std::strtol(field().c_str(), nullptr, 10);
    } else if (kind == 'X') {
      end.waited_for = field();
    } else {
      break;
    }
  }
}

}  // namespace

std::string NameOf(Fault fault) {
  static const char* kNames[] = {"none", "SIGKILL", "power cut", "stick pulled"};
  return kNames[static_cast<int>(fault)];
}

bool IsOrderlyEnd(int exit_code) {
  return exit_code == kCommandDone || exit_code == kPairsLeftOver || exit_code == kDriveMissing;
}

RunEnd RunProgram(World& the_world, const RunPlan& the_plan) {
  RunEnd end;
  int report[2], error_output[2];
  if (pipe2(report, O_CLOEXEC) != 0 || pipe2(error_output, O_CLOEXEC) != 0) {
    end.waited_for = "no pipe for the child";
    return end;
  }
  // The user plugs a pulled stick back while the run waits for it.
  bool plug_while_waiting = the_plan.plug_at_prompt && !the_world.Plugged();
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(report[0]);
    close(error_output[0]);
    report_fd = report[1];
    world = &the_world;
    plan = the_plan;
    RunChild(error_output[1]);
  }
  close(report[1]);
  close(error_output[1]);
  Clock::time_point start = Clock::now();
  Clock::time_point deadline = start + std::chrono::seconds(the_plan.time_limit_seconds);
  std::string bytes, lines;
  pollfd ready[2] = {{report[0], POLLIN, 0}, {error_output[0], POLLIN, 0}};
  while (ready[0].fd >= 0 || ready[1].fd >= 0) {
    if (poll(ready, 2, 100) > 0) {
      for (pollfd& stream : ready) {
        if (stream.fd < 0 || stream.revents == 0) continue;
        char chunk[4096];
        ssize_t got = read(stream.fd, chunk, sizeof chunk);
        if (got <= 0) {
          close(stream.fd);
          stream.fd = -1;
          continue;
        }
        (stream.fd == report[0] ? bytes : lines).append(chunk, static_cast<std::size_t>(got));
      }
    }
    if (plug_while_waiting && Clock::now() > start + std::chrono::milliseconds(500)) {
      the_world.Plug();
      plug_while_waiting = false;
    }
    if (!end.hung && Clock::now() > deadline) {
      end.hung = true;
      kill(pid, SIGKILL);
    }
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  }
  std::stringstream told(lines);
  for (std::string line; std::getline(told, line);) end.messages.push_back(line);
  ReadReport(bytes, end);
  return end;
}

std::string UnreadableFilesHold(const World& the_world) {
  std::string probe = the_world.Folder(WorkOf(0)) + "/.unreadable-probe";
  TempHome::WriteFile(probe, "x");
  chmod(probe.c_str(), 0);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (!DropFileRights()) _exit(2);
    int fd = open(probe.c_str(), O_RDONLY);
    _exit(fd >= 0 ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  unlink(probe.c_str());
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == 0) return {};
  return code == 2 ? "the kernel does not let the program give up root's rights over files"
                   : "the program reads files without read permission here";
}

}  // namespace campaign
