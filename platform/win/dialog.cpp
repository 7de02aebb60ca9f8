// The dialog manager: templates, modal and modeless dialogs, the default dialog procedure and
// the keys a dialog handles itself (Tab, Enter, Esc, mnemonics).

#include <algorithm>
#include <cctype>

#include "platform/win/text_layout.h"
#include "platform/win/window_system.h"

namespace win {
namespace internal {
namespace {

// Built on first use, so templates can be installed even while other static objects are still
// being initialised.
std::vector<DialogTemplate>& Templates() {
  static std::vector<DialogTemplate> templates;
  return templates;
}

// Dialog units to cells: positions round down, sizes round up.
int CellPosition(int units, int per_cell) {
  // Plain division would round negative values towards zero. For -5 units at 4 per cell this gives
  // -2, where -5 / 4 is -1; 7 units give 1.
  return units >= 0 ? units / per_cell : -((-units + per_cell - 1) / per_cell);
}
int CellSize(int units, int per_cell) {
  // 5 units at 4 per cell take 2 cells, so a control is not cut short. Negative sizes become 0.
  return std::max(0, (units + per_cell - 1) / per_cell);
}

bool TakesFocus(const Window& control) {
  return control.visible && control.enabled && control.kind != ControlKind::kText &&
         control.kind != ControlKind::kFrame && control.kind != ControlKind::kIcon &&
         control.kind != ControlKind::kGroupBox;
}

// The next (or previous) control after `from` among the dialog's controls that passes
// `wanted`, going round; kNoWindow when there is none.
template <class Wanted>
HWND NextControl(HWND dialog, HWND from, bool forward, Wanted wanted) {
  Window* window = Find(dialog);
  if (window == nullptr || window->children.empty()) return kNoWindow;
  const std::vector<HWND> children = window->children;
  int count = static_cast<int>(children.size());
  auto at = std::find(children.begin(), children.end(), from);
  // When `from` is not a child, the start lies just outside the list, so the first control tried
  // is the first one going forward and the last one going back.
  int start =
      at == children.end() ? (forward ? -1 : count) : static_cast<int>(at - children.begin());
  for (int step = 1; step <= count; ++step) {
    // The added count keeps the index from going negative: one step back from 0 among 5 gives -1,
    // then 4. The last step comes back to `from` itself, so a control that is the only match is
    // returned as its own successor.
    int index = ((start + (forward ? step : -step)) % count + count) % count;
    Window* control = Find(children[static_cast<std::size_t>(index)]);
    if (control != nullptr && wanted(*control)) return control->handle;
  }
  return kNoWindow;
}

bool IsTabStop(const Window& control) {
  return (control.style & WS_TABSTOP) != 0 && TakesFocus(control);
}

// The group a control is in runs from the control with WS_GROUP at or before it up to the
// next one with WS_GROUP.
HWND NextInGroup(HWND dialog, HWND from, bool forward) {
  Window* window = Find(dialog);
  if (window == nullptr) return kNoWindow;
  const std::vector<HWND>& children = window->children;
  auto at = std::find(children.begin(), children.end(), from);
  if (at == children.end()) return kNoWindow;
  // `first` walks back to the control that opens the group, or to the first child. `last` starts
  // behind `from`, so a WS_GROUP on `from` itself does not end its own group. With WS_GROUP on A
  // and C in A, B, C, D, starting from B gives A and B.
  auto first = at;
  while (first != children.begin() && (Find(*first)->style & WS_GROUP) == 0) --first;
  auto last = at + 1;
  while (last != children.end() && (Find(*last)->style & WS_GROUP) == 0) ++last;
  std::vector<HWND> group(first, last);
  // NextControl goes round the whole dialog; the filter turns that into going round within the
  // group.
  return NextControl(dialog, from, forward, [&group](const Window& control) {
    return TakesFocus(control) &&
           std::find(group.begin(), group.end(), control.handle) != group.end();
  });
}

// Has the same form as a button's own click notice, so the dialog procedure needs no separate case
// for keys. `control` is kNoWindow when no button stands behind the command.
void SendCommand(HWND dialog, int id, HWND control) {
  SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(static_cast<WORD>(id)),
              MAKELPARAM(control, BN_CLICKED));
}

// Enter: the focused push button, else the default push button, else IDOK. A disabled
// default button takes no command.
void PressDefault(HWND dialog) {
  Window* focus = Find(Find(dialog)->focus);
  HWND button = focus != nullptr && IsPushButton(*focus) ? focus->handle : kNoWindow;
  if (button == kNoWindow) {
    button = NextControl(dialog, kNoWindow, true, [](const Window& control) {
      // Does not ask whether the button is enabled: a disabled default button has to be found here
      // so that it is refused below, not passed over in favour of IDOK.
      return IsPushButton(control) && (control.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    });
  }
  if (button == kNoWindow) button = GetDlgItem(dialog, IDOK);
  if (button != kNoWindow && !IsWindowEnabled(button)) {
    MessageBeep(0);
    return;
  }
  // Without any button the command is still sent, as IDOK with no control.
  SendCommand(dialog, button != kNoWindow ? Find(button)->id : IDOK, button);
}

// Alt+letter, or a letter while a button has the focus: presses the button with that
// mnemonic, or gives the focus to the control after a label with it. The search starts after
// the focused control, so the same letter reaches each of its controls in turn.
void PressMnemonic(HWND dialog, char letter) {
  char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  HWND found = NextControl(dialog, Find(dialog)->focus, true, [wanted](const Window& control) {
    // Static texts with SS_NOPREFIX show their & as it is and so have no mnemonic.
    bool labelled = IsPushButton(control) || control.kind == ControlKind::kGroupBox ||
                    (control.kind == ControlKind::kText && (control.style & SS_NOPREFIX) == 0);
    return labelled && control.visible && control.enabled && MnemonicOf(control.text) == wanted;
  });
  Window* control = Find(found);
  if (control == nullptr) {
    MessageBeep(0);
    return;
  }
  if (IsPushButton(*control)) {
    SendCommand(dialog, control->id, found);
  } else {
    // Starts from the label, not from the focus, and accepts controls without WS_TABSTOP as well.
    HWND next = NextControl(dialog, found, true, TakesFocus);
    if (next != kNoWindow) DialogFocus(next);
  }
}

// Edit fields take letters as text and list boxes use them to find a row, so there a mnemonic
// needs Alt.
bool LetterGoesToDialog(HWND dialog) {
  Window* focus = Find(Find(dialog)->focus);
  return focus == nullptr ||
         (focus->kind != ControlKind::kEdit && focus->kind != ControlKind::kListBox);
}

}  // namespace

HWND FirstTabStop(HWND dialog) {
  return NextControl(dialog, kNoWindow, true, IsTabStop);
}

void DialogFocus(HWND control) {
  SetFocus(control);
  Window* window = Find(control);
  if (window != nullptr && window->kind == ControlKind::kEdit) {
    // Selects the whole text, so that typing replaces it. A mouse click goes through SetFocus
    // alone and places the caret instead.
    SendMessage(control, EM_SETSEL, 0, -1);
  }
}

void MoveFocusOnFrom(HWND control) {
  HWND dialog = TopLevelOf(control);
  HWND next = NextControl(dialog, control, true, IsTabStop);
  // The search can come all the way round to `control` itself; that counts as no other tab stop,
  // and the dialog takes the focus.
  if (next == kNoWindow || next == control) {
    SetFocus(dialog);
  } else {
    DialogFocus(next);
  }
}

// Esc and a WM_CLOSE the procedure left become IDCANCEL, unless a Cancel button is there and
// disabled.
void CancelCommand(HWND dialog) {
  HWND cancel = GetDlgItem(dialog, IDCANCEL);
  if (cancel != kNoWindow && !IsWindowEnabled(cancel)) {
    MessageBeep(0);
    return;
  }
  SendCommand(dialog, IDCANCEL, cancel);
}

bool DialogKey(HWND dialog, const KeyPress& key) {
  Window* window = Find(dialog);
  if (window == nullptr || !window->is_dialog) return false;
  HWND focus = window->focus;
  switch (key.key) {
    case Key::kTab: {
      // A text with links moves its cursor with Tab, among its links.
      if (const Window* control = Find(focus); control != nullptr &&
                                               control->kind == ControlKind::kListBox &&
                                               (control->style & LBS_LINKS) != 0) {
        return false;
      }
      HWND next = NextControl(dialog, focus, key.modifier != Modifier::kShift, IsTabStop);
      if (next != kNoWindow) DialogFocus(next);
      return true;
    }
    case Key::kEnter:
      PressDefault(dialog);
      return true;
    case Key::kEscape:
      CancelCommand(dialog);
      return true;
    case Key::kUp:
    case Key::kDown:
    case Key::kLeft:
    case Key::kRight: {
      Window* control = Find(focus);
      if (control == nullptr || !IsPushButton(*control)) return false;
      bool forward = key.key == Key::kDown || key.key == Key::kRight;
      HWND next = NextInGroup(dialog, focus, forward);
      if (next != kNoWindow) DialogFocus(next);
      return true;
    }
    case Key::kNone:
      if (key.modifier == Modifier::kAlt ||
          (std::isalnum(static_cast<unsigned char>(key.character)) && LetterGoesToDialog(dialog))) {
        PressMnemonic(dialog, key.character);
        return true;
      }
      return false;
    default:
      return false;
  }
}

HWND CreateFromTemplate(const DialogTemplate& dialog_template, HWND owner, DLGPROC procedure,
                        LPARAM init, ModalRun* run) {
  std::string class_name =
      dialog_template.class_name.empty() ? "#32770" : std::string(dialog_template.class_name);
  const ClassRecord* record = FindClassRecord(class_name);
  // A dialog class must reserve at least DLGWINDOWEXTRA bytes per window; a class without them
  // cannot carry a dialog.
  if (record == nullptr || record->fields.cbWndExtra < DLGWINDOWEXTRA) return kNoWindow;

  State& state = System();
  HWND top_owner = TopLevelOf(owner) == state.desktop ? kNoWindow : TopLevelOf(owner);
  RECT origin{};
  if (Window* owner_window = Find(top_owner)) origin = owner_window->place;
  int left = origin.left + CellPosition(dialog_template.x, 4);
  int top = origin.top + CellPosition(dialog_template.y, 8);
  // The dialog starts hidden even if its template says WS_VISIBLE, so WM_INITDIALOG can fill the
  // controls first. RunModal and CreateDialog show it afterwards.
  DWORD style = dialog_template.style & ~(WS_VISIBLE | WS_CHILD);
  // The template gives the inner area; the window gets one more cell on each side. A cx of 100
  // units is 25 cells, so the window is 27 wide and starts one cell further left.
  HWND dialog =
      CreateWindow(class_name.c_str(), std::string(dialog_template.caption).c_str(), style,
                   left - 1, top - 1, CellSize(dialog_template.cx, 4) + 2,
                   CellSize(dialog_template.cy, 8) + 2, top_owner, 0, kProgramInstance, nullptr);
  Window* window = Find(dialog);
  if (window == nullptr) return kNoWindow;
  // The procedure is set before the controls are made, since DefDlgProc looks it up for each
  // message, WM_INITDIALOG included.
  window->is_dialog = true;
  window->dialog_procedure = procedure;
  window->look = state.new_dialog_look;
  window->font = (dialog_template.style & DS_SETFONT) != 0 ? kDialogFont : StockObject(SYSTEM_FONT);
  HFONT font = window->font;
  // Set before WM_INITDIALOG is sent, so that an EndDialog call from that handler finds its run.
  if (run != nullptr) run->dialog = dialog;

  for (const ControlTemplate& control : dialog_template.controls) {
    HWND handle =
        CreateWindow(std::string(control.class_name).c_str(), std::string(control.text).c_str(),
                     control.style | WS_CHILD | WS_VISIBLE, CellPosition(control.x, 4),
                     CellPosition(control.y, 8), CellSize(control.cx, 4), CellSize(control.cy, 8),
                     dialog, static_cast<HMENU>(control.id), kProgramInstance, nullptr);
    // One control that cannot be created undoes the whole dialog; the caller gets kNoWindow, not a
    // partial dialog.
    if (handle == kNoWindow) {
      DestroyWindow(dialog);
      if (run != nullptr) run->dialog = kNoWindow;
      return kNoWindow;
    }
    Find(handle)->font = font;
  }

  // A nonzero answer asks for the default focus. The handler may have destroyed or ended the
  // dialog, so both are tested before the focus is set.
  LRESULT wants_focus = SendMessage(dialog, WM_INITDIALOG, FirstTabStop(dialog), init);
  if (wants_focus != FALSE && IsWindow(dialog) && !(run != nullptr && run->ended)) {
    HWND first = FirstTabStop(dialog);
    DialogFocus(first != kNoWindow ? first : dialog);
  }
  // The handle may already be dead if WM_INITDIALOG destroyed the dialog; callers test it with
  // IsWindow.
  return dialog;
}

int RunModal(const DialogTemplate& dialog_template, HWND owner, DLGPROC procedure, LPARAM init) {
  State& state = System();
  HWND top_owner = TopLevelOf(owner) == state.desktop ? kNoWindow : TopLevelOf(owner);
  ModalRun run;
  // The run leaves the stack however the loop ends, a test's exhausted script included.
  struct Stacked {
    ModalRun* run;
    explicit Stacked(ModalRun* r) : run(r) { System().modal_runs.push_back(r); }
    // Removes this run by its address, since dialogs opened from a dialog put further runs on the
    // same stack.
    ~Stacked() { std::erase(System().modal_runs, run); }
  } stacked(&run);

  bool owner_disabled = false;
  // Only an owner that was enabled is disabled and later enabled again. One that was already
  // disabled stays so after the dialog.
  if (top_owner != kNoWindow && IsWindowEnabled(top_owner)) {
    EnableWindow(top_owner, FALSE);
    owner_disabled = true;
  }
  HWND dialog = CreateFromTemplate(dialog_template, top_owner, procedure, init, &run);
  if (dialog != kNoWindow) {
    // A dialog ended during WM_INITDIALOG is not shown.
    if (!run.ended && !IsWindowVisible(dialog)) ShowWindow(dialog, SW_SHOWNORMAL);
    if (!run.ended && IsWindowVisible(dialog)) SetActiveWindow(dialog);
    RunLoop(run);
  }
  // The owner is enabled before the dialog is destroyed, so that it can become the active window
  // again.
  if (owner_disabled) EnableWindow(top_owner, TRUE);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  if (IsWindow(top_owner)) SetActiveWindow(top_owner);
  return dialog == kNoWindow ? -1 : run.result;
}

// Marks the run as ended but leaves its result untouched, unlike EndDialog, which stores one.
void ModalEnded(HWND dialog) {
  for (ModalRun* run : System().modal_runs) {
    if (run->dialog == dialog) run->ended = true;
  }
}

}  // namespace internal

using namespace internal;

void InstallTemplates(std::span<const DialogTemplate> templates) {
  // Copies the DialogTemplate records only. Their names, texts and control arrays are views into
  // the caller's data, which has to stay alive as long as the templates are in use. Adding
  // templates may also move the stored ones, which makes pointers from FindTemplate invalid.
  Templates().insert(Templates().end(), templates.begin(), templates.end());
}

const DialogTemplate* FindTemplate(std::string_view name) {
  const auto& templates = Templates();
  // The search runs from the back, which is what lets a later template replace an earlier one of
  // the same name.
  for (auto found = templates.rbegin(); found != templates.rend(); ++found) {
    if (SameName(found->name, name)) return &*found;
  }
  return nullptr;
}

int DialogBox(HINSTANCE, const char* template_name, HWND owner, DLGPROC proc) {
  const DialogTemplate* found = template_name == nullptr ? nullptr : FindTemplate(template_name);
  if (found == nullptr) return -1;
  return RunModal(*found, owner, proc, 0);
}

HWND CreateDialog(HINSTANCE, const char* template_name, HWND owner, DLGPROC proc) {
  const DialogTemplate* found = template_name == nullptr ? nullptr : FindTemplate(template_name);
  if (found == nullptr) return kNoWindow;
  HWND dialog = CreateFromTemplate(*found, owner, proc, 0, nullptr);
  // Makes up for the WS_VISIBLE that CreateFromTemplate took out of the style, unless the handler
  // has shown the dialog already.
  if ((found->style & WS_VISIBLE) != 0 && IsWindow(dialog) && !IsWindowVisible(dialog)) {
    ShowWindow(dialog, SW_SHOWNORMAL);
  }
  return IsWindow(dialog) ? dialog : kNoWindow;
}

// Only marks the run and hides the window; RunModal destroys it later, so the handler that called
// this can still read the controls. The first result stands: a second call finds the run ended and
// returns FALSE, as does a call for a modeless dialog, which has no run.
BOOL EndDialog(HWND dialog, int result) {
  for (ModalRun* run : System().modal_runs) {
    if (run->dialog == dialog && !run->ended) {
      run->ended = true;
      run->result = result;
      ShowWindow(dialog, SW_HIDE);
      return TRUE;
    }
  }
  return FALSE;
}

LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* window = Find(dialog);
  if (window == nullptr) return 0;
  DLGPROC procedure = window->dialog_procedure;
  BOOL handled = procedure != nullptr ? procedure(dialog, message, wparam, lparam) : FALSE;
  // WM_INITDIALOG answers whether to set the focus, WM_CTLCOLOR a brush.
  if (message == WM_INITDIALOG || message == WM_CTLCOLOR || handled != FALSE) return handled;
  // The procedure may have destroyed the dialog while handling the message.
  if (!IsWindow(dialog)) return 0;
  switch (message) {
    case WM_CLOSE:
      // Comes back to the same procedure as WM_COMMAND with IDCANCEL, so closing and cancelling
      // share one path.
      CancelCommand(dialog);
      return 0;
    case WM_COMMAND:
      return 0;
    default:
      return DefWindowProc(dialog, message, wparam, lparam);
  }
}

HWND GetDlgItem(HWND dialog, int id) {
  Window* window = Find(dialog);
  if (window == nullptr) return kNoWindow;
  for (HWND child : window->children) {
    // Where several controls share an id, such as -1, the first child wins.
    if (Find(child)->id == id) return child;
  }
  return kNoWindow;
}

int GetDlgCtrlID(HWND control) {
  Window* window = Find(control);
  return window != nullptr && window->IsChild() ? window->id : 0;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam) {
  return SendMessage(GetDlgItem(dialog, id), message, wparam, lparam);
}

BOOL SetDlgItemText(HWND dialog, int id, const char* text) {
  return SetWindowText(GetDlgItem(dialog, id), text);
}

int GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
  return GetWindowText(GetDlgItem(dialog, id), buffer, size);
}

}  // namespace win
