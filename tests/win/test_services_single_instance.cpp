// Single instance across real processes: the test program forks copies of itself that start
// as a second copy would.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/win/remote_windows.h"
#include "tests/win/test_services_fixture.h"

namespace {

using namespace win;

constexpr const char* kProgramClass = "QUENTARMIRRABELCLASS";

// Runs `body` in a forked copy of the test program, which ends with what `body` returns (3
// when it throws) and never returns to the test runner.
template <class Body>
pid_t Fork(Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    int code = 3;
    try {
      code = body();
    } catch (...) {
    }
    _exit(code);
  }
  return pid;
}

// The forked copy's exit code; -1 when a signal ended it.
int ExitCodeOf(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One byte from a forked copy through a pipe: it has got as far as it says.
class Signal {
 public:
  Signal() { EXPECT_EQ(pipe(ends_), 0); }
  ~Signal() {
    close(ends_[0]);
    close(ends_[1]);
  }
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  void Give() { (void)!write(ends_[1], "x", 1); }
  bool Wait() {
    pollfd ready{ends_[0], POLLIN, 0};
    char byte;
    return poll(&ready, 1, 10000) == 1 && read(ends_[0], &byte, 1) == 1;
  }

 private:
  int ends_[2] = {-1, -1};
};

int ConnectTo(const std::string& path) {
  int socket_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(socket_fd);
    return -1;
  }
  return socket_fd;
}

class SingleInstance : public ServicesTest {
 protected:
  std::string SocketPath() { return home.Home() + "/" + std::string(kSocketFileName); }
  bool SocketExists() {
    struct stat status {};
    return lstat(SocketPath().c_str(), &status) == 0;
  }

  // A copy that starts after this one: it has none of this copy's windows.
  static int StartAsLaterCopy() {
    win::testing::ResetWindowSystem();
    return HasPreviousInstance() ? 1 : 0;
  }

  // Runs a modal dialog of the first copy whose loop idles, serving later copies, then ends
  // with Esc.
  void RunFirstCopysDialog(const char* template_name, DLGPROC procedure, int idle_ms) {
    display.Idle(idle_ms);
    display.Escape();
    DialogBox(kProgramInstance, template_name, kNoWindow, procedure);
  }
};

// What the first copy's start-up selector saw while the later copy reached it.
struct SelectorSeen {
  Signal* started = nullptr;  // the later copy starts once the selector is up
  bool restored = false;
  bool active_when_restored = false;
};
SelectorSeen seen;

BOOL MinimisedSelectorProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      // Started minimised, with another window of the first copy in front.
      ShowWindow(dialog, SW_SHOWMINIMIZED);
      HWND about = CreateDialog(kProgramInstance, "ABOUT", kNoWindow,
                                [](HWND, UINT, WPARAM, LPARAM) -> BOOL { return FALSE; });
      ShowWindow(about, SW_SHOWNORMAL);
      SetActiveWindow(about);
      seen.started->Give();
      return TRUE;
    }
    case WM_SIZE:
      if (wparam == SIZE_RESTORED) {
        seen.restored = !IsIconic(dialog);
        seen.active_when_restored = GetActiveWindow() == dialog;
      }
      return FALSE;
    case WM_COMMAND:
      if (wparam == IDCANCEL) EndDialog(dialog, 0);
      return TRUE;
  }
  return FALSE;
}

TEST_F(SingleInstance, ALaterCopyActivatesAndRestoresTheFirstCopysWindow) {
  RegisterProgramClass();
  ASSERT_FALSE(HasPreviousInstance());
  Signal selector_up;
  pid_t later = Fork([&] {
    if (!selector_up.Wait()) return 4;
    if (StartAsLaterCopy() != 1) return 1;
    HWND found = FindWindow(kProgramClass, nullptr);
    if (found != kRemoteWindow) return 2;
    SetActiveWindow(found);
    ShowWindow(found, SW_RESTORE);
    return 0;
  });
  seen = {&selector_up};
  // The idle turn lasts until the later copy's requests have been served.
  RunFirstCopysDialog("SELECTOR_BOOT", MinimisedSelectorProc, 10000);
  EXPECT_EQ(ExitCodeOf(later), 0);
  EXPECT_TRUE(seen.restored);
  EXPECT_TRUE(seen.active_when_restored);
}

TEST_F(SingleInstance, ALaterCopyFindsNothingOfAClassTheFirstCopyLacks) {
  ASSERT_FALSE(HasPreviousInstance());
  Signal connected;
  pid_t later = Fork([&] {
    if (StartAsLaterCopy() != 1) return 1;
    connected.Give();
    return FindWindow("NOSUCHCLASS", nullptr) == kNoWindow ? 0 : 2;
  });
  ASSERT_TRUE(connected.Wait());
  auto end_on_cancel = [](HWND dialog, UINT message, WPARAM wparam, LPARAM) -> BOOL {
    if (message == WM_COMMAND && wparam == IDCANCEL) EndDialog(dialog, 0);
    return message == WM_INITDIALOG;
  };
  RunFirstCopysDialog("WAIT", end_on_cancel, 100);
  EXPECT_EQ(ExitCodeOf(later), 0);
}

TEST_F(SingleInstance, TheSocketIsOpenOnlyToItsOwner) {
  ASSERT_FALSE(HasPreviousInstance());
  struct stat status {};
  ASSERT_EQ(lstat(SocketPath().c_str(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(status.st_uid, geteuid());
}

TEST_F(SingleInstance, RefusesAPeerOfAnotherUser) {
  // A user namespace does not help here: an ordinary user can map only itself into one, so
  // there is no second user to connect as.
  if (geteuid() != 0) {
    GTEST_SKIP() << "a peer of another user not tried: becoming another user needs real root";
  }
  RegisterProgramClass();
  HWND selector = CreateDialog(kProgramInstance, "SELECTOR_BOOT", kNoWindow,
                               [](HWND, UINT, WPARAM, LPARAM) -> BOOL { return FALSE; });
  ASSERT_NE(selector, kNoWindow);
  ASSERT_FALSE(HasPreviousInstance());
  // Opened wide on purpose, so that only the check of the peer's user stands in the way.
  for (const std::string& path : {home.Root(), home.Root() + "/xdg", home.Home()}) {
    ASSERT_EQ(chmod(path.c_str(), 0711), 0) << path;
  }
  ASSERT_EQ(chmod(SocketPath().c_str(), 0666), 0);

  Signal asked;
  std::string path = SocketPath();
  pid_t stranger = Fork([&] {
    constexpr uid_t kNobody = 65534;
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return 4;
    int socket_fd = ConnectTo(path);
    if (socket_fd < 0) return 5;
    std::string request = std::string("FIND ") + kProgramClass + "\n";
    if (send(socket_fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) return 6;
    asked.Give();
    pollfd ready{socket_fd, POLLIN, 0};
    if (poll(&ready, 1, 10000) != 1) return 7;
    char answer[8];
    ssize_t received = recv(socket_fd, answer, sizeof answer, 0);
    return received == 0 || (received < 0 && errno == ECONNRESET) ? 0 : 1;  // closed unanswered
  });
  ASSERT_TRUE(asked.Wait());
  auto end_on_cancel = [](HWND dialog, UINT message, WPARAM wparam, LPARAM) -> BOOL {
    if (message == WM_COMMAND && wparam == IDCANCEL) EndDialog(dialog, 0);
    return message == WM_INITDIALOG;
  };
  RunFirstCopysDialog("WAIT", end_on_cancel, 100);
  EXPECT_EQ(ExitCodeOf(stranger), 0);
}

TEST_F(SingleInstance, AKilledFirstCopyDoesNotBlockTheNextStart) {
  Signal started;
  pid_t crashed = Fork([&] {
    if (StartAsLaterCopy() != 0) return 1;
    started.Give();
    pause();
    return 0;
  });
  ASSERT_TRUE(started.Wait());
  kill(crashed, SIGKILL);
  EXPECT_EQ(ExitCodeOf(crashed), -1);
  ASSERT_TRUE(SocketExists());  // left behind

  EXPECT_FALSE(HasPreviousInstance());
  int socket_fd = ConnectTo(SocketPath());
  EXPECT_GE(socket_fd, 0) << "the new first copy listens on a socket of its own";
  if (socket_fd >= 0) close(socket_fd);
}

TEST_F(SingleInstance, TheEndOfTheProgramLetsGoOfLockAndSocket) {
  pid_t ended = Fork([]() -> int {
    if (StartAsLaterCopy() != 0) return 1;
    dos::EndProgram(0);
  });
  EXPECT_EQ(ExitCodeOf(ended), 0);
  EXPECT_FALSE(SocketExists());
  EXPECT_FALSE(HasPreviousInstance());
}

TEST_F(SingleInstance, AProcessForkedFromTheFirstCopyLeavesItsLockAlone) {
  ASSERT_FALSE(HasPreviousInstance());
  pid_t helper = Fork([]() -> int { dos::EndProgram(0); });  // runs the first copy's end hooks
  EXPECT_EQ(ExitCodeOf(helper), 0);
  EXPECT_TRUE(SocketExists());
  pid_t later = Fork([] { return StartAsLaterCopy() == 1 ? 0 : 1; });
  EXPECT_EQ(ExitCodeOf(later), 0);
}

}  // namespace
