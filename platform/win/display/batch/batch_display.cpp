#include "platform/win/display/batch/batch_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "platform/dos/dos.h"

namespace win {
namespace {

// Whether the progress line stands on the terminal now, so that a message or the end of the
// program clears it before anything else is written.
bool progress_shown = false;

// The progress line keeps to one row, one cell short of the terminal's width so that the
// cursor never wraps: a wrapped line would not be cleared.
std::size_t ProgressWidth() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col < 2) return 79;
  return static_cast<std::size_t>(size.ws_col) - 1;
}

void ClearProgress() {
  if (!progress_shown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  progress_shown = false;
}

// A message's text on one line: each line break (CR LF, a lone CR or a lone LF) one blank.
std::string OneLine(std::string_view text) {
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    line += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
  }
  return line;
}

void Say(const MessageBoxRecord& box) {
  ClearProgress();
  std::string line = "mirrabel: " + box.caption + ": " + OneLine(box.text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Nobody is there to weigh a question, so it gets the answer that changes nothing: No, Cancel
// or Abort; a box with only OK gets OK.
int AnswerThatChangesNothing(UINT flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_YESNO:
      return IDNO;
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
      return IDCANCEL;
    default:
      return IDOK;
  }
}

// `text` cut to at most `width` bytes, at the start of a UTF-8 character.
std::string_view CutTo(std::string_view text, std::size_t width) {
  if (text.size() <= width) return text;
  std::size_t end = width;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

BatchDisplay::BatchDisplay(std::chrono::seconds disk_wait) : disk_wait_(disk_wait) {
  dos::AtProgramEnd(ClearProgress);
}

std::optional<int> BatchDisplay::AnswerMessageBox(const MessageBoxRecord& box) {
  // The drive check's floppy prompt is the one box that asks OK or Cancel.
  if ((box.flags & MB_TYPEMASK) != MB_OKCANCEL) {
    Say(box);
    return AnswerThatChangesNothing(box.flags);
  }
  Clock::time_point now = Clock::now();
  if (!wait_ends_) wait_ends_ = now + disk_wait_;
  if (now >= *wait_ends_) {
    Say(box);
    return IDCANCEL;
  }
  // The box stays up in no screen until NextInput answers it, so the message loop goes on
  // serving a signal to end and a later copy's questions while the disk is awaited.
  ShowProgress(OneLine(box.text));
  answer_at_ = box.text == round_start_ ? now + std::chrono::seconds(1) : now;
  if (round_start_.empty()) round_start_ = box.text;
  return std::nullopt;
}

std::optional<FileDialogAnswer> BatchDisplay::AnswerFileDialog(const FileDialogRecord&) {
  FileDialogAnswer cancel;
  cancel.cancel = true;
  return cancel;
}

std::optional<InputEvent> BatchDisplay::NextInput() {
  if (!answer_at_) {
    // Only the floppy prompt waits for an answer here; anything else would wait for ever.
    ClearProgress();
    std::fputs("mirrabel: the run stopped to wait for a user, and none is there\n", stderr);
    dos::EndProgram(1);
  }
  Clock::time_point now = Clock::now();
  if (now >= *answer_at_) {
    answer_at_.reset();
    return KeyPress{.key = Key::kEnter};
  }
  std::this_thread::sleep_for(
      std::min<Clock::duration>(*answer_at_ - now, std::chrono::milliseconds(20)));
  return std::nullopt;
}

bool BatchDisplay::ShowsProgress() {
  static const bool on_terminal = isatty(STDERR_FILENO) != 0;
  return on_terminal;
}

void BatchDisplay::ShowProgress(std::string_view text) {
  if (!ShowsProgress()) return;
  std::string line = "\r\033[K" + std::string(CutTo(text, ProgressWidth()));
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  progress_shown = true;
}

void BatchDisplay::ClearProgressLine() {
  ClearProgress();
}

}  // namespace win
