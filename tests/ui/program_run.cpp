/*
 * Runs a program in a forked child and rebuilds in the parent what it showed. ProgramRun's
 * constructor forks; the child sets up a FlowDisplay, runs the script and then the entry, and as
 * it ends SendReport writes the display's records down a pipe. In the parent, Wait() reads the
 * pipe to its end, has ReadReport parse it in the order it was written, then collects the exit
 * status and the error text. The child's state sits in file-level variables because the end hook
 * takes no arguments.
 */
#include "tests/ui/program_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "platform/dos/dos.h"
#include "platform/win/win.h"
#include "ui/startup.h"

namespace ui_testing {

std::string TextOf(win::HWND window) {
  char text[1024] = {};
  win::GetWindowText(window, text, sizeof text);
  return text;
}

std::vector<std::string> ListBoxRows(win::HWND list) {
  std::vector<std::string> rows;
  // A count of zero or below, such as Win32's LB_ERR (-1), skips the loop and gives no rows.
  win::LRESULT count = win::SendMessage(list, win::LB_GETCOUNT, 0, 0);
  for (win::LRESULT row = 0; row < count; ++row) {
    char text[1024] = {};
    win::SendMessage(list, win::LB_GETTEXT, static_cast<win::WPARAM>(row),
                     reinterpret_cast<win::LPARAM>(text));
    rows.emplace_back(text);
  }
  return rows;
}

namespace {

// Where CollectText puts its texts; set only around the enumeration in AnswerMessageBox and null
// otherwise.
std::vector<std::string>* collected_texts = nullptr;

win::BOOL CollectText(win::HWND child, win::LPARAM) {
  collected_texts->push_back(TextOf(child));
  // TRUE keeps the enumeration going; FALSE would end it at the first child.
  return win::TRUE;
}

// ---- The report, from the child to the parent: length-prefixed fields ----

class Writer {
 public:
  // "ab" becomes "2:ab" and an empty text "0:". With the length in front, a text may itself hold
  // colons, line ends or zero bytes.
  void Field(const std::string& text) { bytes_ += std::to_string(text.size()) + ":" + text; }
  void Number(long long value) { Field(std::to_string(value)); }
  // The count goes first, as a field of its own: {"a", "bc"} becomes "1:2", "1:a", "2:bc".
  void Fields(const std::vector<std::string>& texts) {
    Number(static_cast<long long>(texts.size()));
    for (const std::string& text : texts) Field(text);
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Takes Writer's fields back in turn, with at_ on the next one. After a failure ok_ stays false
// and later reads give "", 0 or no texts, so a caller can read on and test Ok() once at the end.
class Reader {
 public:
  explicit Reader(std::string bytes) : bytes_(std::move(bytes)) {}
  bool Ok() const { return ok_; }
  std::string Field() {
    std::size_t colon = bytes_.find(':', at_);
    if (!ok_ || colon == std::string::npos) {
      ok_ = false;
      return {};
    }
    std::size_t size = std::stoul(bytes_.substr(at_, colon - at_));
    // For "5:abc" the field would end at 7 in 5 bytes; substr alone would quietly return the short
    // text.
    if (colon + 1 + size > bytes_.size()) {
      ok_ = false;
      return {};
    }
    std::string text = bytes_.substr(colon + 1, size);
    at_ = colon + 1 + size;
    return text;
  }
  long long Number() {
    std::string text = Field();
    // std::stoll throws on the empty text that a failed Field() returns, hence the test first.
    return ok_ ? std::stoll(text) : 0;
  }
  std::vector<std::string> Fields() {
    std::vector<std::string> texts(static_cast<std::size_t>(Number()));
    for (std::string& text : texts) text = Field();
    return texts;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

FlowDisplay* child_display = nullptr;
// -1 in the parent and again once the report is sent, so SendReport does its work at most once.
int child_pipe = -1;
std::string child_failure;

// Runs as the child ends, whichever way it ends: hands what it showed to the parent.
void SendReport() {
  if (child_pipe < 0) return;
  const FlowDisplay& display = *child_display;
  Writer report;
  // The fields carry no names: ReadReport must take them in exactly this order, so change both
  // together.
  report.Field(child_failure);
  report.Number(static_cast<long long>(display.MessageBoxes().size()));
  for (std::size_t i = 0; i < display.MessageBoxes().size(); ++i) {
    const win::MessageBoxRecord& box = display.MessageBoxes()[i];
    report.Number(box.owner);
    report.Field(box.text);
    report.Field(box.caption);
    report.Number(box.flags);
    // Contexts pair with boxes by index. A box without one still sends both fields, empty, to keep
    // the layout fixed.
    bool known = i < display.box_contexts.size();
    report.Field(known ? display.box_contexts[i].active_caption : "");
    report.Fields(known ? display.box_contexts[i].active_texts : std::vector<std::string>{});
  }
  report.Number(static_cast<long long>(display.Titles().size()));
  for (const win::TitleRecord& title : display.Titles()) {
    report.Number(title.window);
    report.Field(title.title);
  }
  report.Number(win::GetDesktopWindow());
  report.Number(static_cast<long long>(display.HelpCalls().size()));
  for (const win::HelpRecord& help : display.HelpCalls()) {
    report.Number(help.window);
    report.Field(help.file);
    report.Number(help.command);
    report.Number(help.data);
  }
  report.Number(static_cast<long long>(display.FileDialogs().size()));
  for (const win::FileDialogRecord& dialog : display.FileDialogs()) {
    report.Number(dialog.owner);
    report.Field(dialog.title);
    report.Number(dialog.flags);
    report.Field(dialog.start_directory);
  }
  report.Field(display.last_active_caption);
  report.Number(static_cast<long long>(display.lists.size()));
  for (const auto& [id, rows] : display.lists) {
    report.Number(id);
    report.Fields(rows);
  }
  const std::string& bytes = report.Bytes();
  // write may take only part of the bytes, so each turn goes on from where the last one stopped.
  for (std::size_t sent = 0; sent < bytes.size();) {
    ssize_t written = write(child_pipe, bytes.data() + sent, bytes.size() - sent);
    if (written <= 0) break;
    sent += static_cast<std::size_t>(written);
  }
  close(child_pipe);
  child_pipe = -1;
}

ProgramEnd ReadReport(const std::string& bytes) {
  ProgramEnd end;
  Reader report(bytes);
  end.failure = report.Field();
  for (long long count = report.Number(); count > 0 && report.Ok(); --count) {
    ShownBox shown;
    shown.box.owner = static_cast<win::HWND>(report.Number());
    shown.box.text = report.Field();
    shown.box.caption = report.Field();
    shown.box.flags = static_cast<win::UINT>(report.Number());
    shown.active_caption = report.Field();
    shown.active_texts = report.Fields();
    end.boxes.push_back(std::move(shown));
  }
  for (long long count = report.Number(); count > 0 && report.Ok(); --count) {
    win::TitleRecord title;
    title.window = static_cast<win::HWND>(report.Number());
    title.title = report.Field();
    end.titles.push_back(title);
  }
  end.desktop = static_cast<win::HWND>(report.Number());
  for (long long count = report.Number(); count > 0 && report.Ok(); --count) {
    win::HelpRecord help;
    help.window = static_cast<win::HWND>(report.Number());
    help.file = report.Field();
    help.command = static_cast<win::UINT>(report.Number());
    help.data = static_cast<win::DWORD>(report.Number());
    end.help_calls.push_back(help);
  }
  for (long long count = report.Number(); count > 0 && report.Ok(); --count) {
    win::FileDialogRecord dialog;
    dialog.owner = static_cast<win::HWND>(report.Number());
    dialog.title = report.Field();
    dialog.flags = static_cast<win::DWORD>(report.Number());
    dialog.start_directory = report.Field();
    end.file_dialogs.push_back(dialog);
  }
  end.last_caption = report.Field();
  for (long long count = report.Number(); count > 0 && report.Ok(); --count) {
    int id = static_cast<int>(report.Number());
    end.lists.emplace_back(id, report.Fields());
  }
  // Bytes left over count as a broken report too, since they mean that the two sides disagree on
  // the layout. With no bytes at all, the failure text is just this note with "0 bytes".
  if (!report.Ok() || !report.AtEnd()) {
    end.failure +=
        " (the child's report was cut short: " + std::to_string(bytes.size()) + " bytes)";
  }
  return end;
}

}  // namespace

// Reads the active window's texts before the hook and the answer, either of which could change
// them.
std::optional<int> FlowDisplay::AnswerMessageBox(const win::MessageBoxRecord& box) {
  Shown shown;
  win::HWND active = win::GetActiveWindow();
  if (active != win::kNoWindow) {
    shown.active_caption = TextOf(active);
    collected_texts = &shown.active_texts;
    win::EnumChildWindows(active, CollectText, 0);
    collected_texts = nullptr;
  }
  box_contexts.push_back(std::move(shown));
  if (on_message_box) on_message_box(box);
  return ScriptedDisplay::AnswerMessageBox(box);
}

// The base class goes first, so the hook runs after the display has handled the title.
void FlowDisplay::TitleChanged(win::HWND window, const std::string& title) {
  ScriptedDisplay::TitleChanged(window, title);
  if (on_title) on_title(title);
}

void FlowDisplay::Paint(const win::ScreenView& screen) {
  ScriptedDisplay::Paint(screen);
  // Rebuilt at each paint, so at the end they describe the last screen alone.
  lists.clear();
  last_active_caption.clear();
  for (const win::WindowView& window : screen.windows) {
    if (window.active) last_active_caption = window.caption;
    for (const win::ControlView& control : window.controls) {
      if (control.kind != win::ControlKind::kListBox) continue;
      lists.emplace_back(control.id, ListBoxRows(control.window));
    }
  }
  if (on_paint) on_paint(screen);
}

std::optional<win::InputEvent> FlowDisplay::NextInput() {
  if (before_input) before_input(inputs_taken);
  // Counted after the hook, which therefore gets 0 at the first request and 1 at the second.
  ++inputs_taken;
  return ScriptedDisplay::NextInput();
}

std::vector<std::string> ProgramEnd::TitleTexts() const {
  std::vector<std::string> texts;
  for (const win::TitleRecord& title : titles) texts.push_back(title.title);
  return texts;
}

std::vector<std::string> ProgramEnd::ListRows(int id) const {
  for (const auto& [list_id, rows] : lists) {
    if (list_id == id) return rows;
  }
  return {};
}

std::vector<std::string> ProgramEnd::BoxTexts() const {
  std::vector<std::string> texts;
  for (const ShownBox& shown : boxes) texts.push_back(shown.box.caption + ": " + shown.box.text);
  return texts;
}

// Returns in the parent only. If pipe or fork fails, pid_ stays below zero and Wait() reports exit
// code -1.
ProgramRun::ProgramRun(const Script& script, const Entry& entry) {
  int ends[2];
  if (pipe(ends) != 0) {
    std::perror("pipe");
    return;
  }
  errors_ = std::tmpfile();
  // Output still buffered at the fork would otherwise be written by both processes.
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ != 0) {
    // While the parent held this end open, its read in Wait() would never come to an end of file.
    close(ends[1]);
    report_ = ends[0];
    return;
  }
  close(ends[0]);
  if (errors_ != nullptr) dup2(fileno(errors_), STDERR_FILENO);
  win::testing::ResetWindowSystem();
  static FlowDisplay display;
  child_display = &display;
  child_pipe = ends[1];
  // Hooked in before the script runs, so an end inside the script is reported as well.
  dos::AtProgramEnd(&SendReport);
  win::SetDisplay(&display);
  int code = kEntryReturned;
  try {
    script(display);
    if (entry) {
      entry();
    } else {
      StartProgram();
    }
    child_failure = "the entry returned";
  } catch (const win::ScriptExhausted& exhausted) {
    child_failure = exhausted.what();
    code = kScriptRanOut;
  } catch (const std::exception& error) {
    child_failure = std::string("the entry threw: ") + error.what();
  }
  // Must not return, or the child would carry on as a second copy of the test.
  dos::EndProgram(code);
}

ProgramRun::~ProgramRun() {
  if (pid_ > 0) Wait();
}

// Drains the pipe before waitpid: a child whose report is larger than the pipe holds stays blocked
// in write until someone reads.
ProgramEnd ProgramRun::Wait() {
  std::string bytes;
  char chunk[65536];
  for (ssize_t got; report_ >= 0 && (got = read(report_, chunk, sizeof chunk)) > 0;) {
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  if (report_ >= 0) close(report_);
  report_ = -1;
  ProgramEnd end = ReadReport(bytes);
  int status = 0;
  if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) {
    end.exit_code = WEXITSTATUS(status);
  }
  pid_ = -1;
  if (errors_ != nullptr) {
    // The child wrote through the same open file, so the shared position stands after its text.
    std::rewind(errors_);
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, errors_)) > 0;) {
      end.error_output.append(chunk, got);
    }
    std::fclose(errors_);
    errors_ = nullptr;
    std::fputs(end.error_output.c_str(), stderr);
  }
  return end;
}

ProgramEnd RunProgram(const Script& script, const Entry& entry) {
  return ProgramRun(script, entry).Wait();
}

}  // namespace ui_testing
