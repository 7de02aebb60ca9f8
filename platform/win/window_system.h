#pragma once

// Inside the window system: the window records and the state the calls of win.h share. Not
// for the program: it talks to the window system only through win.h.
//
// A Window* is good only until the next message is delivered, since any window procedure may
// destroy windows; code that sends a message looks the window up again afterwards.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/win/dialog_template.h"
#include "platform/win/display/display.h"
#include "platform/win/remote_windows.h"
#include "platform/win/win.h"

namespace win::internal {

struct ListBoxState {
  std::vector<std::string> lines;
  int selection = -1;
  int top = 0;                  // the first row shown
  int extent = 0;               // LB_SETHORIZONTALEXTENT, in cells
  int offset = 0;               // columns scrolled sideways
  std::vector<TextLink> links;  // LBS_LINKS: in the order of the text
  int link = -1;                // the current one
};

struct EditState {
  int anchor = 0;  // the selection runs from anchor to caret
  int caret = 0;
  int scroll = 0;  // the first character shown
};

struct MenuItem {
  UINT id = 0;
  std::string text;
  UINT flags = 0;  // MF_SEPARATOR, MF_GRAYED, MF_DISABLED
};

struct Window {
  HWND handle = kNoWindow;
  std::string class_name;
  WNDPROC procedure = nullptr;
  DLGPROC dialog_procedure = nullptr;
  bool is_dialog = false;
  ControlKind kind = ControlKind::kOther;
  HWND parent = kNoWindow;  // a child's parent window
  HWND owner = kNoWindow;   // a top-level window's owner
  DWORD style = 0;
  int id = 0;
  std::string text;
  RECT place;  // the client area: on the screen for a top-level window, in the parent's
               // client area for a child
  // A top-level window's client area where the program or the user put it; `place` is that,
  // moved as little as makes it fit the screen (FitToScreen).
  RECT placed;
  bool visible = false;
  bool enabled = true;
  bool minimised = false;
  bool size_reported = false;  // the first WM_SIZE has been sent
  HFONT font = 0;
  Look look = Look::kFlat;
  std::uint64_t created = 0;  // creation order
  std::vector<HWND> children;
  HWND focus = kNoWindow;  // a top-level window's control with the focus
  ListBoxState list;
  EditState edit;
  HMENU menu_handle = 0;
  std::vector<MenuItem> system_menu;

  bool IsChild() const { return (style & WS_CHILD) != 0; }
  int Width() const { return place.right - place.left; }
  int Height() const { return place.bottom - place.top; }
};

struct ClassRecord {
  std::string name;
  WNDCLASS fields;
  bool built_in = false;
};

struct QueuedMessage {
  HWND window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};

// One modal dialog's run: its loop turns until `ended`.
struct ModalRun {
  HWND dialog = kNoWindow;
  bool ended = false;
  int result = -1;
};

struct OpenMenu {
  HWND window = kNoWindow;
  int highlighted = 0;
};

// A window moved or sized from the keyboard after SC_MOVE or SC_SIZE.
struct Tracking {
  HWND window = kNoWindow;
  RECT original;
  bool sizing = false;
};

struct State {
  std::unordered_map<HWND, std::unique_ptr<Window>> windows;
  std::vector<HWND> z_order;  // top-level windows, bottom to top
  std::vector<ClassRecord> classes;
  HWND desktop = kNoWindow;
  HWND next_handle = 1;
  HMENU next_menu = 1;
  std::uint64_t next_created = 1;
  std::deque<QueuedMessage> queue;
  std::vector<ModalRun*> modal_runs;  // oldest first
  HWND active = kNoWindow;
  std::vector<Poller> pollers;
  RemoteWindows* remote = nullptr;
  Look new_dialog_look = Look::kFlat;
  UINT error_mode = 0;
  std::vector<std::string> icon_names;    // a handle is kFirstIcon + index
  std::vector<std::string> cursor_names;  // a handle is kFirstCursor + index
  std::optional<OpenMenu> menu;
  std::optional<Tracking> tracking;
  bool dirty = true;                              // something changed since the display was painted
  ScreenSize fitted_to{0, 0};                     // the screen the windows were last fitted to
  Modifier key_modifier = Modifier::kNone;        // held with the key being delivered
  std::chrono::steady_clock::time_point painted;  // when the display was last painted
  // Messages sent and posted and windows activated: a poller that changes this has served
  // something, which ends an idle turn of the script.
  std::uint64_t activity = 0;
  // An idle turn of the script runs until then.
  std::optional<std::chrono::steady_clock::time_point> idle_until;
};

State& System();
Window* Find(HWND window);
const ClassRecord* FindClassRecord(std::string_view name);  // without regard to case
// The top-level window a window belongs to (itself when it is one).
HWND TopLevelOf(HWND window);

// Gdi handles of our own.
constexpr HFONT kDialogFont = 0x0200;  // the font a DS_SETFONT template names
constexpr HDC kPaintDc = 0x0201;
constexpr HICON kFirstIcon = 0x0300;
constexpr HCURSOR kFirstCursor = 0x0400;
HGDIOBJ StockObject(int object);

// ---- Windows (windows.cpp) ----
void BringToTop(HWND window);
RECT WindowRect(const Window& window);  // on the screen, frame included (icon when minimised)
RECT ScreenRectOfClient(const Window& window);  // the client area on the screen
// The screen the windows may use: all of it, but for the row of the size note on a screen
// smaller than the program is made for.
ScreenSize WorkArea();
// The note on that row, or empty.
std::string SizeNote();
// Moves a top-level window from where it was put as little as makes it fit the work area.
void FitToScreen(Window& window);
// Fits every top-level window again once the screen has changed its size.
void FitWindowsToScreen();
void MarkDirty();
// The window that keyboard and script input go to: the active window when it may take
// input, else the newest modal window that may.
HWND InputWindow();
bool MayTakeInput(HWND window);
bool SystemModalRuns();
bool IsTopLevel(const Window& window);
std::vector<HWND> Descendants(HWND parent);  // depth first, in creation order

// ---- Dialogs (dialog.cpp) ----
// Creates a dialog from a template; `run` (when modal) learns the handle before
// WM_INITDIALOG.
HWND CreateFromTemplate(const DialogTemplate& dialog_template, HWND owner, DLGPROC procedure,
                        LPARAM init, ModalRun* run);
int RunModal(const DialogTemplate& dialog_template, HWND owner, DLGPROC procedure, LPARAM init);
// Gives a control the focus as the dialog manager does: an edit field gets its whole text
// selected.
void DialogFocus(HWND control);
// The dialog manager's keys; false when the key is the focused control's.
bool DialogKey(HWND dialog, const KeyPress& key);
HWND FirstTabStop(HWND dialog);
void MoveFocusOnFrom(HWND control);  // to the next tab stop, when `control` lost the right
void ModalEnded(HWND dialog);        // DestroyWindow ends a modal dialog's loop

// ---- Controls (controls.cpp) ----
void RegisterControlClasses();
ControlKind KindOf(std::string_view class_name, DWORD style);
bool IsPushButton(const Window& window);
// The rows of a list box inside its border, relative to the control.
RECT ListBoxInside(const Window& list);
bool ListBoxHasHorizontalBar(const Window& list);
int EditCapacity(const Window& edit);      // most characters typing may leave; -1: no limit
void ScrollListToRow(HWND list, int row);  // the least scrolling that shows the row

// ---- System menu (system_menu.cpp) ----
void CreateSystemMenu(Window& window);
bool ItemGrayed(const Window& window, const MenuItem& item);
// Sends WM_SYSCOMMAND when the window's system menu holds that item enabled.
bool ChooseSystemItem(HWND window, UINT id);
void OpenSystemMenu(HWND window);
RECT MenuRect(const Window& window);
bool MenuKey(const KeyPress& key);
void MenuClick(int x, int y);
void SystemCommandDefault(HWND window, WPARAM command);
bool TrackingKey(const KeyPress& key);

// ---- Input and painting (input.cpp, screen.cpp) ----
void DeliverInput(const InputEvent& event);
void RunLoop(const ModalRun& run);
void Paint();

}  // namespace win::internal
