#include "platform/win/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "platform/dos/dos.h"
#include "platform/win/remote_windows.h"

namespace win {
namespace {

// The first copy waits this long for the next request of a connected copy, so that one turn
// of its message loop serves the whole exchange; the second copy waits this long for each
// answer, and for a first copy that holds the lock but does not listen yet.
constexpr int kRequestWaitMs = 1000;
constexpr int kAnswerWaitMs = 5000;
constexpr int kConnectWaitMs = 2000;
constexpr int kConnectRetryMs = 50;
// Copies served at one turn, so that a flood of connections cannot hold the first copy up.
constexpr int kConnectionsPerTurn = 4;
// The socket is asked at most this often. A loop turns once per posted command, and a
// balancing run of 1000 links posts 2000 of them: asking at every turn cost the run a quarter
// more than its file work, while a later copy hardly notices waiting this long.
constexpr std::chrono::milliseconds kServePeriod{10};
constexpr std::size_t kMaxRequestBytes = 300;

struct Instance {
  pid_t owner = 0;  // the process that took the lock; a forked child is not it
  int home_fd = -1;
  int lock_fd = -1;
  int listen_fd = -1;
  bool serving = false;
  std::chrono::steady_clock::time_point next_serve;
};
Instance first;

// The socket named through the home's open directory: the home's own path may be longer than
// a socket address holds.
sockaddr_un SocketAddress(int home_fd) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path =
      "/proc/self/fd/" + std::to_string(home_fd) + "/" + std::string(kSocketFileName);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

bool PeerIsSameUser(int socket_fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

bool SendLine(int socket_fd, std::string line) {
  line += '\n';
  std::string_view rest = line;
  while (!rest.empty()) {
    ssize_t sent = send(socket_fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// The next line from the peer, without its LF; nothing at the end of the connection, after
// `wait_ms` without a full line, or for a line longer than a request can be.
std::optional<std::string> ReceiveLine(int socket_fd, std::string& pending, int wait_ms) {
  while (true) {
    std::size_t end = pending.find('\n');
    if (end != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      return line;
    }
    if (pending.size() > kMaxRequestBytes) return std::nullopt;
    pollfd ready{socket_fd, POLLIN, 0};
    int polled = poll(&ready, 1, wait_ms);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    char bytes[512];
    ssize_t received = recv(socket_fd, bytes, sizeof bytes, 0);
    if (received < 0 && errno == EINTR) continue;
    if (received <= 0) return std::nullopt;
    pending.append(bytes, static_cast<std::size_t>(received));
  }
}

// ---- The first copy ----

// Requests, one a line: "FIND <class>" answers "1" when this copy has a top-level window of
// that class and remembers it; "ACTIVATE" and "SHOW <command>" act on it and answer "OK".
void ServeConnection(int peer) {
  HWND found = kNoWindow;
  std::string pending;
  while (std::optional<std::string> request = ReceiveLine(peer, pending, kRequestWaitMs)) {
    std::string_view line = *request;
    std::string_view answer = "OK";
    if (line.starts_with("FIND ")) {
      std::string class_name(line.substr(5));
      found = FindWindow(class_name.c_str(), nullptr);
      if (found == kRemoteWindow) found = kNoWindow;
      answer = found != kNoWindow ? "1" : "0";
    } else if (line == "ACTIVATE") {
      if (found != kNoWindow) SetActiveWindow(found);
    } else if (line.starts_with("SHOW ")) {
      std::string_view number = line.substr(5);
      int command = -1;
      std::from_chars(number.data(), number.data() + number.size(), command);
      if (found != kNoWindow && command >= SW_HIDE && command <= SW_RESTORE) {
        ShowWindow(found, command);
      }
    } else {
      return;
    }
    if (!SendLine(peer, std::string(answer))) return;
  }
}

// Runs at every turn of a message loop. Restoring a window sends it WM_SIZE, and whatever the
// window does then may run a nested loop: that turn does not serve again.
void ServeLaterCopies() {
  if (first.listen_fd < 0 || first.serving) return;
  auto now = std::chrono::steady_clock::now();
  if (now < first.next_serve) return;
  first.next_serve = now + kServePeriod;
  first.serving = true;
  for (int served = 0; served < kConnectionsPerTurn; ++served) {
    int peer = accept4(first.listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) break;
    if (PeerIsSameUser(peer)) ServeConnection(peer);
    close(peer);
  }
  first.serving = false;
}

void Listen() {
  // A socket left by a copy that crashed: the lock is ours, so nobody listens on it.
  unlinkat(first.home_fd, std::string(kSocketFileName).c_str(), 0);
  int listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd < 0) return;
  sockaddr_un address = SocketAddress(first.home_fd);
  mode_t old_mask = umask(0077);  // the socket is never open to others, not even briefly
  bool bound = bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  umask(old_mask);
  if (!bound || fchmodat(first.home_fd, std::string(kSocketFileName).c_str(), 0600, 0) != 0 ||
      listen(listen_fd, 8) != 0) {
    close(listen_fd);
    return;
  }
  first.listen_fd = listen_fd;
  AddPoller(ServeLaterCopies);
}

// ---- A later copy ----

class SocketWindows final : public RemoteWindows {
 public:
  explicit SocketWindows(int socket_fd) : socket_fd_(socket_fd) {}
  ~SocketWindows() override { Disconnect(); }
  SocketWindows(const SocketWindows&) = delete;
  SocketWindows& operator=(const SocketWindows&) = delete;

  bool Find(std::string_view class_name) override {
    if (class_name.empty() || class_name.size() > 255 ||
        class_name.find('\n') != std::string_view::npos) {
      return false;
    }
    return Ask("FIND " + std::string(class_name)) == "1";
  }
  void Activate() override { Ask("ACTIVATE"); }
  void Show(int show_command) override { Ask("SHOW " + std::to_string(show_command)); }

 private:
  // The first copy's answer, or nothing once the connection has failed.
  std::string Ask(std::string request) {
    if (socket_fd_ < 0) return {};
    std::optional<std::string> answer;
    if (SendLine(socket_fd_, std::move(request))) {
      answer = ReceiveLine(socket_fd_, pending_, kAnswerWaitMs);
    }
    if (!answer) Disconnect();
    return answer.value_or("");
  }
  void Disconnect() {
    if (socket_fd_ >= 0) close(socket_fd_);
    socket_fd_ = -1;
  }

  int socket_fd_;
  std::string pending_;
};

SocketWindows* remote = nullptr;

// A connection to the first copy's socket, or -1. The first copy may hold the lock a moment
// before it listens, so a missing or refusing socket is tried again for a while.
int ConnectToFirstCopy(int home_fd) {
  sockaddr_un address = SocketAddress(home_fd);
  for (int waited = 0; waited <= kConnectWaitMs; waited += kConnectRetryMs) {
    int socket_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_fd < 0) return -1;
    if (connect(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      if (PeerIsSameUser(socket_fd)) return socket_fd;
      close(socket_fd);
      return -1;
    }
    int error = errno;
    close(socket_fd);
    if (error != ENOENT && error != ECONNREFUSED) return -1;
    usleep(kConnectRetryMs * 1000);
  }
  return -1;
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Without the lock a second copy could start beside this one, and each would save over what
// the other saved; so the program does not start in a home where no lock can be taken.
[[noreturn]] void RefuseWithoutLock(int why) {
  std::string line = "Mirrabel cannot keep to one copy in " + dos::HomeHostDir() + ": its lock " +
                     std::string(kLockFileName) + " cannot be taken there (" +
                     dos::ReasonInWords(why) +
                     "). Make that folder writable, or choose another by setting XDG_DATA_HOME "
                     "(Mirrabel keeps its files in $XDG_DATA_HOME/mirrabel), and start Mirrabel "
                     "again.";
  dos::EndProgramSaying(1, line);
}

}  // namespace

bool HasPreviousInstance() {
  if (first.lock_fd >= 0 && first.owner == getpid()) return false;
  ReleaseSingleInstance();  // what a forked child inherited is not its own
  int home_fd = open(dos::HomeHostDir().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (home_fd < 0) RefuseWithoutLock(errno);
  int lock_fd = openat(home_fd, std::string(kLockFileName).c_str(),
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock_fd < 0) RefuseWithoutLock(errno);
  if (flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
    first = {getpid(), home_fd, lock_fd, -1, false, {}};
    Listen();
    static bool release_registered = false;
    if (!release_registered) dos::AtProgramEnd(ReleaseSingleInstance);
    release_registered = true;
    return false;
  }
  // Held by a running copy; any other failure is a home whose file system cannot lock.
  if (errno != EWOULDBLOCK) RefuseWithoutLock(errno);
  close(lock_fd);
  int socket_fd = ConnectToFirstCopy(home_fd);
  close(home_fd);
  remote = new SocketWindows(socket_fd);
  SetRemoteWindows(remote);
  return true;
}

void ReleaseSingleInstance() {
  if (first.owner == getpid()) {
    if (first.listen_fd >= 0) unlinkat(first.home_fd, std::string(kSocketFileName).c_str(), 0);
    if (first.lock_fd >= 0) flock(first.lock_fd, LOCK_UN);
  }
  CloseIfOpen(first.listen_fd);
  CloseIfOpen(first.lock_fd);
  CloseIfOpen(first.home_fd);
  first.owner = 0;
  if (remote) {
    SetRemoteWindows(nullptr);
    delete remote;
    remote = nullptr;
  }
}

}  // namespace win
