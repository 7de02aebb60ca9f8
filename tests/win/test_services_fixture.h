#pragma once

// A fresh screen, script and program home for each case of the service tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/win/display/scripted/scripted_display.h"
#include "platform/win/single_instance.h"
#include "platform/win/win.h"
#include "resources/resources.h"
#include "tests/support/temp_home.h"

// The rows of the list box `id` in `dialog`, whole, in list order.
inline std::vector<std::string> ListRowsOf(win::HWND dialog, int id) {
  std::vector<std::string> rows;
  win::LRESULT count = win::SendDlgItemMessage(dialog, id, win::LB_GETCOUNT, 0, 0);
  for (win::LRESULT row = 0; row < count; ++row) {
    char text[512] = {};
    win::SendDlgItemMessage(dialog, id, win::LB_GETTEXT, static_cast<win::WPARAM>(row),
                            reinterpret_cast<win::LPARAM>(text));
    rows.emplace_back(text);
  }
  return rows;
}

class ServicesTest : public ::testing::Test {
 protected:
  ServicesTest() {
    win::testing::ResetWindowSystem();
    win::SetDisplay(&display);
    win::InstallTemplates(ProgramTemplates());
  }
  ~ServicesTest() override {
    win::ReleaseSingleInstance();
    win::testing::ResetWindowSystem();
    win::SetDisplay(nullptr);
  }

  // The class start-up registers, in which the main window and the start-up selector live.
  static void RegisterProgramClass() {
    win::WNDCLASS program_class;
    program_class.lpfnWndProc = win::DefDlgProc;
    program_class.cbWndExtra = win::DLGWINDOWEXTRA;
    program_class.hInstance = win::kProgramInstance;
    program_class.lpszClassName = "QUENTARMIRRABELCLASS";
    ASSERT_NE(win::RegisterClass(&program_class), 0);
  }

  testing_support::TempHome home;
  win::ScriptedDisplay display;
};
