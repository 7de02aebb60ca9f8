#pragma once

// The windows of a first copy of the program, as a second copy reaches them through the
// single-instance socket. FindWindow answers kRemoteWindow when it found none of the class in
// this process but the first copy has one; SetActiveWindow and ShowWindow on kRemoteWindow
// are carried out by the first copy.

#include <string_view>

#include "platform/win/win.h"

namespace win {

constexpr HWND kRemoteWindow = 0xFFFF;

class RemoteWindows {
 public:
  virtual ~RemoteWindows() = default;
  virtual bool Find(std::string_view class_name) = 0;  // the first copy has such a window
  virtual void Activate() = 0;                         // SetActiveWindow on it
  virtual void Show(int show_command) = 0;             // ShowWindow on it
};

// Installed by the single-instance service of a second copy; nullptr: none.
void SetRemoteWindows(RemoteWindows* remote);

// Services outside the window system that every message loop serves at each turn before it
// waits for input (the first copy's single-instance socket).
using Poller = void (*)();
void AddPoller(Poller poller);

}  // namespace win
