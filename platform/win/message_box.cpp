// The message box: the display may answer it (the scripted display does, from the test's
// script); otherwise it comes up on the screen as a small modal dialog of its own.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win/text_layout.h"
#include "platform/win/window_system.h"

namespace win {
namespace internal {
namespace {

struct BoxButton {
  int id;
  const char* label;
};

// The order of each list is the left-to-right order on the screen, and ShowOnScreen makes the
// first entry the default button. An unknown type gets the lone OK, so the list is never empty.
std::vector<BoxButton> ButtonsOf(UINT flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL:
      return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO:
      return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL:
      return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    default:
      return {{IDOK, "OK"}};
  }
}

const char* IconOf(UINT flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONHAND:
      return "IDI_HAND";
    case MB_ICONQUESTION:
      return "IDI_QUESTION";
    case MB_ICONEXCLAMATION:
      return "IDI_EXCLAMATION";
    case MB_ICONASTERISK:
      return "IDI_ASTERISK";
    default:
      return nullptr;
  }
}

// Esc and closing the box choose Cancel where there is one, OK where OK is the only button,
// and nothing in a box that asks Yes or No (or Abort, Retry or Ignore).
BOOL MessageBoxProc(HWND box, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      RECT rect;
      GetWindowRect(box, &rect);
      // The template places the box at 0,0, so it is centred here from its real size: a box 26
      // cells wide on a screen of 80 gets its left edge at 27. SWP_NOSIZE makes the two zero sizes
      // ignored.
      SetWindowPos(box, 0, (GetSystemMetrics(SM_CXSCREEN) - (rect.right - rect.left)) / 2,
                   (GetSystemMetrics(SM_CYSCREEN) - (rect.bottom - rect.top)) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER);
      return TRUE;
    }
    case WM_COMMAND: {
      int id = static_cast<int>(wparam);
      // With neither Cancel nor OK in the box the dialog stays open, yet the command still counts
      // as handled.
      if (id == IDCANCEL && GetDlgItem(box, IDCANCEL) == kNoWindow) {
        if (GetDlgItem(box, IDOK) != kNoWindow) EndDialog(box, IDOK);
      } else if (GetDlgItem(box, id) != kNoWindow) {
        EndDialog(box, id);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Cells, turned into the dialog units of a template.
constexpr short Across(int cells) {
  return static_cast<short>(cells * 4);
}
constexpr short Down(int cells) {
  return static_cast<short>(cells * 8);
}

int ShowOnScreen(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
  constexpr int kMargin = 2;
  constexpr int kButtonWidth = 10;
  constexpr int kButtonGap = 2;
  constexpr int kIconWidth = 3;
  constexpr int kIconGap = 2;

  int widest_line = 1;
  for (const std::string& line : BreakLines(text)) {
    widest_line = std::max(widest_line, TextColumns(line));
  }
  int text_width = std::min(widest_line, std::clamp(GetSystemMetrics(SM_CXSCREEN) - 12, 20, 60));
  int text_rows = std::max(static_cast<int>(WrapText(text, text_width).size()), 1);
  const char* icon = IconOf(flags);
  int icon_columns = icon != nullptr ? kIconWidth + kIconGap : 0;
  if (icon != nullptr) text_rows = std::max(text_rows, 2);
  std::vector<BoxButton> buttons = ButtonsOf(flags);
  int count = static_cast<int>(buttons.size());
  int buttons_width = count * kButtonWidth + (count - 1) * kButtonGap;
  int width =
      std::max({icon_columns + text_width, buttons_width, TextColumns(caption) + 2}) + 2 * kMargin;
  int buttons_row = 1 + text_rows + 1;
  int height = buttons_row + 2;

  std::vector<ControlTemplate> controls;
  if (icon != nullptr) {
    controls.push_back(
        {-1, kStaticClass, SS_ICON, Across(kMargin), Down(1), Across(kIconWidth), Down(2), icon});
  }
  controls.push_back({-1, kStaticClass, SS_LEFT | SS_NOPREFIX, Across(kMargin + icon_columns),
                      Down(1), Across(text_width), Down(text_rows), text});
  int left = (width - buttons_width) / 2;
  for (const BoxButton& button : buttons) {
    DWORD kind = controls.size() == (icon != nullptr ? 2u : 1u) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    controls.push_back({button.id, kButtonClass, kind | WS_TABSTOP, Across(left), Down(buttons_row),
                        Across(kButtonWidth), Down(2), button.label});
    left += kButtonWidth + kButtonGap;
  }
  DWORD style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  if ((flags & MB_SYSTEMMODAL) != 0) style |= DS_SYSMODAL;
  DialogTemplate box{"", style, 0, 0, Across(width), Down(height), "", caption, "", 0, controls};
  // A system-modal dialog takes no input while it works (a balancing run), so what the user
  // typed at it meanwhile would answer this box before it could be read.
  if (SystemModalRuns()) DropTypeAhead();
  return RunModal(box, owner, MessageBoxProc, 0);
}

}  // namespace
}  // namespace internal

int MessageBox(HWND owner, const char* text, const char* caption, UINT flags) {
  // A null caption becomes "Error", while a null text becomes an empty message.
  MessageBoxRecord box{owner, text != nullptr ? text : "", caption != nullptr ? caption : "Error",
                       flags};
  if (std::optional<int> answer = CurrentDisplay().AnswerMessageBox(box)) return *answer;
  return internal::ShowOnScreen(owner, box.text, box.caption, flags);
}

void MessageBeep(UINT type) {
  CurrentDisplay().Beep(type);
}

}  // namespace win
