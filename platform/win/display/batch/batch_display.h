#pragma once

// The display of a run from the command line, where nobody watches and nobody answers. A
// message box becomes one line on standard error, "mirrabel: CAPTION: TEXT", and is answered
// OK, or No or Cancel where it asks, except the prompt for a missing floppy disk: that one is
// answered OK once a second while the wait for the disk lasts, so that the drive check looks
// again, and Cancel when the wait is over (at once without one), after its line.
//
// A progress line, rewritten in place, shows what the run is at when standard error is a
// terminal; a message line or the end of the program clears it first.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/display/display.h"

namespace win {

class BatchDisplay final : public Display {
 public:
  explicit BatchDisplay(std::chrono::seconds disk_wait = std::chrono::seconds(0));

  std::optional<int> AnswerMessageBox(const MessageBoxRecord& box) override;
  std::optional<FileDialogAnswer> AnswerFileDialog(const FileDialogRecord& dialog) override;
  std::optional<InputEvent> NextInput() override;

  // True when standard error is a terminal, where a progress line is shown.
  static bool ShowsProgress();
  // Shows `text` as the progress line, cut to one row, when standard error is a terminal.
  void ShowProgress(std::string_view text);
  // Clears the progress line, so that a line written to standard output, which may be the same
  // terminal, stands on its own.
  void ClearProgressLine();

 private:
  using Clock = std::chrono::steady_clock;

  std::chrono::seconds disk_wait_;
  std::optional<Clock::time_point> wait_ends_;  // set by the first floppy prompt
  std::string round_start_;  // the first prompt of a drive check's pass, so each pass waits once
  std::optional<Clock::time_point> answer_at_;  // a floppy prompt is up and is answered OK then
};

}  // namespace win
