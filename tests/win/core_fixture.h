#pragma once

// A fresh window system, a script, and small test dialogs for the cases of the window
// system's core. Every test dialog procedure records what it receives in `Received()`.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/dialog_template.h"
#include "platform/win/display/scripted/scripted_display.h"
#include "platform/win/win.h"

namespace core_test {

using namespace win;  // the platform's names read as in the program

struct Received {
  HWND window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};

// What the test dialogs received, WM_CTLCOLOR (asked at every paint) left out.
std::vector<Received>& Log();
BOOL Record(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The wParam of every WM_COMMAND received, in order.
std::vector<WPARAM> Commands();
// The WM_SIZE wParams received, in order.
std::vector<WPARAM> Sizes();

// A procedure that only records, and ends its dialog on IDOK and IDCANCEL with that id.
BOOL RecordingProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

std::string TextOf(HWND window);

// Control ids of the test templates.
enum : int {
  kNameEdit = 102,
  kCodeEdit = 104,      // ES_UPPERCASE
  kReadOnlyEdit = 105,  // ES_READONLY
  kRemoveButton = 103,  // "&Remove"
  kSortedList = 101,    // LBS_SORT | LBS_NOTIFY
  kPlainList = 201,     // not sorted, WS_HSCROLL, LBS_NOTIFY | LBS_USETABSTOPS
  kQuietList = 202,     // no LBS_NOTIFY
  kWrappedText = 301,
};

// BASIC: a label "&Name:", three edit fields 86 units wide, OK (default), Cancel, "&Remove".
// LISTS: the three lists and OK. MAINLIKE: hidden, 264 x 124 at 5,61, minimise box.
// SYSMODAL: system-modal, no system menu and no buttons. CLASSED: in the class "TestClass".
void InstallTestTemplates();

class CoreTest : public ::testing::Test {
 protected:
  CoreTest() {
    win::testing::ResetWindowSystem();
    SetDisplay(&display);
    InstallTestTemplates();
    Log().clear();
  }
  ~CoreTest() override {
    win::testing::ResetWindowSystem();
    SetDisplay(nullptr);
  }

  ScriptedDisplay display;
};

}  // namespace core_test
