#pragma once

// The program fixture with a folder on C: for linked files, helpers to make them, and the
// copy's message boxes read back as "caption: text".

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "engine/copy.h"
#include "platform/dos/dos.h"
#include "storage/links.h"
#include "tests/storage/program_fixture.h"

class EngineFixture : public ProgramFixture {
 protected:
  static constexpr win::HWND kDesktop = 42;
  static constexpr std::time_t kJune2020 = 1591012800;  // 2020-06-01 12:00:00 UTC

  EngineFixture() : c_folder_(home_.Root() + "/c") {
    DesktopWnd = kDesktop;
    mkdir(c_folder_.c_str(), 0755);
  }

  // Host path of a file in the test's folder on drive C:.
  std::string OnC(const std::string& name) const { return c_folder_ + "/" + name; }
  static std::string Dos(const std::string& host_path) { return dos::DosPathOf(host_path); }

  static void MakeFile(const std::string& host_path, const std::string& bytes, std::time_t utc) {
    testing_support::TempHome::WriteFile(host_path, bytes);
    testing_support::TempHome::SetMtime(host_path, utc);
  }

  // Distinct bytes for each size and seed, so a block copied twice or skipped shows.
  static std::string Pattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
      state = state * 1103515245u + 12345u;
      byte = static_cast<char>(state >> 24);
    }
    return bytes;
  }

  // The boxes shown since the last call, each as "caption: text", after checking that each
  // came the way the copy shows its messages: a beep, the desktop as owner, OK and the stop
  // icon.
  std::vector<std::string> TakeShown() {
    std::vector<std::string> shown;
    const auto& boxes = display_.MessageBoxes();
    for (std::size_t i = boxes_seen_; i < boxes.size(); ++i) {
      EXPECT_EQ(boxes[i].owner, kDesktop) << boxes[i].text;
      EXPECT_EQ(boxes[i].flags, win::MB_OK | win::MB_ICONHAND) << boxes[i].text;
      shown.push_back(boxes[i].caption + ": " + boxes[i].text);
    }
    EXPECT_EQ(display_.Beeps() - beeps_seen_, static_cast<int>(shown.size()));
    boxes_seen_ = boxes.size();
    beeps_seen_ = display_.Beeps();
    return shown;
  }
  void AnswerOk() { display_.AnswerMessageBox(win::IDOK); }

  // Makes the link table hold this one link.
  static void SetLink(const CountedString& source, const CountedString& destination) {
    LinkCount = 1;
    LinkAt(1) = Link{source, destination};
  }

  std::string c_folder_;

 private:
  std::size_t boxes_seen_ = 0;
  int beeps_seen_ = 0;
};
