// The message loop and the way input reaches windows: keys to the window that takes input
// (through the dialog manager first), clicks to the window and control under them, and the
// acts a script names by control, list row or menu item, which take the same roads.

#include <chrono>
#include <thread>

#include "platform/dos/dos.h"
#include "platform/win/text_layout.h"
#include "platform/win/window_system.h"

namespace win::internal {
namespace {

// A signal ends the program between two messages, never inside one.
void EndOnSignal() {
  if (int signal = dos::PendingSignal()) dos::EndProgram(128 + signal);
}

void RunPollers() {
  State& state = System();
  std::uint64_t before = state.activity;
  const std::vector<Poller> pollers = state.pollers;
  for (Poller poller : pollers) poller();
  if (state.activity != before) state.idle_until.reset();
}

bool DispatchPosted() {
  auto& queue = System().queue;
  if (queue.empty()) return false;
  QueuedMessage message = queue.front();
  queue.pop_front();
  SendMessage(message.window, message.message, message.wparam, message.lparam);
  return true;
}

void ClickControl(HWND control, int x, int y, bool double_click) {
  if (!IsWindowEnabled(control)) return;
  SendMessage(control, WM_LBUTTONDOWN, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
  if (double_click && IsWindow(control)) {
    SendMessage(control, WM_LBUTTONDBLCLK, 0,
                MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
  }
}

bool Contains(const RECT& rect, int x, int y) {
  return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// The control under a cell: the last created that takes clicks; texts, frames, icons and
// group boxes let clicks through to what lies under them.
HWND ControlAt(HWND top, int x, int y) {
  std::vector<HWND> controls = Descendants(top);
  for (auto handle = controls.rbegin(); handle != controls.rend(); ++handle) {
    Window* control = Find(*handle);
    if (control == nullptr || !IsWindowVisible(*handle)) continue;
    switch (control->kind) {
      case ControlKind::kText:
      case ControlKind::kFrame:
      case ControlKind::kIcon:
      case ControlKind::kGroupBox:
        continue;
      default:
        break;
    }
    if (Contains(ScreenRectOfClient(*control), x, y)) return *handle;
  }
  return kNoWindow;
}

// A control of the window that takes input, when the user could reach it.
HWND ReachableControl(int id) {
  HWND top = InputWindow();
  if (top == kNoWindow || IsIconic(top)) return kNoWindow;
  HWND control = GetDlgItem(top, id);
  return IsWindowVisible(control) ? control : kNoWindow;
}

// F1 is the Help that the window offers: its push button of that name, else that item of its
// system menu. False when it offers none.
bool PressHelp(HWND top) {
  constexpr std::string_view kHelp = "Help";
  for (HWND child : Descendants(top)) {
    const Window* control = Find(child);
    if (control != nullptr && IsPushButton(*control) && IsWindowVisible(child) &&
        control->enabled && StripMnemonic(control->text).text == kHelp) {
      SendMessage(top, WM_COMMAND, static_cast<WPARAM>(static_cast<WORD>(control->id)),
                  MAKELPARAM(child, BN_CLICKED));
      return true;
    }
  }
  const Window* window = Find(top);
  for (const MenuItem& item : window->system_menu) {
    if ((item.flags & MF_SEPARATOR) == 0 && StripMnemonic(item.text).text == kHelp) {
      return ChooseSystemItem(top, item.id);
    }
  }
  return false;
}

void DeliverKey(const KeyPress& key) {
  State& state = System();
  state.key_modifier = key.modifier;
  if (state.menu) {
    MenuKey(key);
    return;
  }
  if (state.tracking) {
    TrackingKey(key);
    return;
  }
  HWND top = InputWindow();
  Window* window = Find(top);
  if (window == nullptr) return;
  if (key.modifier == Modifier::kAlt && key.key == Key::kNone && key.character == ' ') {
    OpenSystemMenu(top);
    return;
  }
  if (key.modifier == Modifier::kAlt && key.key == Key::kF4) {
    ChooseSystemItem(top, SC_CLOSE);
    return;
  }
  if (window->minimised) {  // an icon: Enter restores it, other keys mean nothing
    if (key.key == Key::kEnter) ChooseSystemItem(top, SC_RESTORE);
    return;
  }
  if (key.key == Key::kF1) {
    if (!PressHelp(top)) MessageBeep(0);
    return;
  }
  if (DialogKey(top, key)) return;
  HWND focus = window->focus != kNoWindow ? window->focus : top;
  if (key.key != Key::kNone) {
    SendMessage(focus, WM_KEYDOWN, static_cast<WPARAM>(key.key), 0);
  } else if (key.modifier != Modifier::kAlt) {
    SendMessage(focus, WM_CHAR, static_cast<unsigned char>(key.character), 0);
  }
}

void DeliverClick(const MouseClick& click) {
  State& state = System();
  if (state.menu) {
    MenuClick(click.x, click.y);
    return;
  }
  if (state.tracking) {
    state.tracking.reset();
    MarkDirty();
    return;
  }
  HWND top = kNoWindow;
  for (auto handle = state.z_order.rbegin(); handle != state.z_order.rend(); ++handle) {
    Window* window = Find(*handle);
    if (window->visible && Contains(WindowRect(*window), click.x, click.y)) {
      top = *handle;
      break;
    }
  }
  if (top == kNoWindow) return;
  if (!MayTakeInput(top)) {
    MessageBeep(0);
    return;
  }
  SetActiveWindow(top);
  Window* window = Find(top);
  RECT rect = WindowRect(*window);
  if (window->minimised) {
    if (click.double_click) ChooseSystemItem(top, SC_RESTORE);
    return;
  }
  if (click.y == rect.top) {  // the caption row: the menu box at the left, minimise at right
    if (click.x == rect.left) {
      if (click.double_click) {
        ChooseSystemItem(top, SC_CLOSE);
      } else {
        OpenSystemMenu(top);
      }
    } else if (click.x == rect.right - 1 && (window->style & WS_MINIMIZEBOX) != 0) {
      ChooseSystemItem(top, SC_MINIMIZE);
    }
    return;
  }
  HWND control = ControlAt(top, click.x, click.y);
  if (control == kNoWindow) return;
  RECT place = ScreenRectOfClient(*Find(control));
  ClickControl(control, click.x - place.left, click.y - place.top, click.double_click);
}

void DeliverRow(const ChooseListRow& choice) {
  HWND list = ReachableControl(choice.id);
  Window* window = Find(list);
  if (window == nullptr || window->kind != ControlKind::kListBox || !window->enabled ||
      choice.row < 0 || choice.row >= static_cast<int>(window->list.lines.size())) {
    return;
  }
  ScrollListToRow(list, choice.row);
  RECT inside = ListBoxInside(*window);
  ClickControl(list, inside.left, inside.top + choice.row - window->list.top, choice.double_click);
}

template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace

void DeliverInput(const InputEvent& event) {
  State& state = System();
  MarkDirty();
  state.key_modifier = Modifier::kNone;
  bool named_act =
      !std::holds_alternative<KeyPress>(event) && !std::holds_alternative<MouseClick>(event);
  if (named_act) {  // a script's act stands for opening what it names afresh
    state.menu.reset();
    state.tracking.reset();
  }
  std::visit(
      Overloaded{
          [](const KeyPress& key) { DeliverKey(key); },
          [](const MouseClick& click) { DeliverClick(click); },
          [](const PressControl& press) {
            HWND control = ReachableControl(press.id);
            if (control != kNoWindow) ClickControl(control, 0, 0, false);
          },
          [](const ChooseListRow& choice) { DeliverRow(choice); },
          [](const ChooseSystemCommand& choice) { ChooseSystemItem(InputWindow(), choice.id); },
          [&state](const IdleTurn& idle) {
            state.idle_until =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(idle.milliseconds);
          },
      },
      event);
}

}  // namespace win::internal

namespace win {
void DropTypeAhead() {
  CurrentDisplay().DropTypeAhead();
}

short GetKeyState(int virtual_key) {
  Modifier held = internal::System().key_modifier;
  bool down = (virtual_key == static_cast<int>(VK_SHIFT) && held == Modifier::kShift) ||
              (virtual_key == static_cast<int>(VK_MENU) && held == Modifier::kAlt);
  return down ? static_cast<short>(0x8000) : 0;
}
}  // namespace win

namespace win::internal {

namespace {
// While posted commands follow one another without a pause (a balancing run), the screen is
// still drawn this often, so the progress dialog shows the run moving on.
constexpr auto kPaintDuringWork = std::chrono::milliseconds(30);
}  // namespace

void RunLoop(const ModalRun& run) {
  State& state = System();
  while (!run.ended) {
    EndOnSignal();
    RunPollers();
    if (run.ended) break;
    if (DispatchPosted()) {
      if (std::chrono::steady_clock::now() - state.painted >= kPaintDuringWork) Paint();
      continue;
    }
    if (state.idle_until) {
      if (std::chrono::steady_clock::now() < *state.idle_until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      state.idle_until.reset();
    }
    Paint();
    if (std::optional<InputEvent> event = CurrentDisplay().NextInput()) DeliverInput(*event);
  }
}

}  // namespace win::internal
