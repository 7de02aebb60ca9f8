// Windows, classes and messages: handles, the one queue, show states and WM_SIZE, geometry,
// activation, and the system objects.

#include <algorithm>
#include <cstring>

#include "platform/win/window_system.h"

namespace win {
namespace internal {
namespace {

constexpr std::string_view kDialogClass = "#32770";
constexpr std::string_view kDesktopClass = "#32769";

// The result points into the class vector, so it is good only until a class is registered or
// unregistered.
ClassRecord* FindClass(std::string_view name) {
  for (ClassRecord& record : System().classes) {
    if (SameName(record.name, name)) return &record;
  }
  return nullptr;
}

// Handles are handed out in turn and come round again only after 65533 windows, so a handle
// kept after its window is gone reaches nothing for a long time.
HWND NewHandle() {
  // The count wraps before it reaches kRemoteWindow, so neither that value nor kNoWindow is handed
  // to a window of this process. Handles still in use are skipped.
  State& state = System();
  for (;;) {
    HWND handle = state.next_handle;
    state.next_handle = handle >= kRemoteWindow - 1 ? 1 : static_cast<HWND>(handle + 1);
    if (!state.windows.contains(handle)) return handle;
  }
}

// Copies what fits and always ends it with a zero; size counts that zero. "Hello" into a buffer of
// 4 gives "Hel" and the answer 3. A null buffer or a size below 1 writes nothing and answers 0.
int CopyText(const std::string& text, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  int length = std::min(static_cast<int>(text.size()), size - 1);
  std::memcpy(buffer, text.data(), static_cast<std::size_t>(length));
  buffer[length] = '\0';
  return length;
}

void ReportSize(HWND handle) {
  Window* window = Find(handle);
  if (window == nullptr) return;
  // Set before the message goes out, because the window's procedure may destroy the window or call
  // back into ShowWindow, which must then not take this for a first show.
  window->size_reported = true;
  if (window->minimised) {
    SendMessage(handle, WM_SIZE, SIZE_MINIMIZED, 0);
  } else {
    SendMessage(
        handle, WM_SIZE, SIZE_RESTORED,
        MAKELPARAM(static_cast<WORD>(window->Width()), static_cast<WORD>(window->Height())));
  }
}

// The desktop goes into the window map but not into z_order, so it is never found by FindWindow,
// raised or activated. It gets no WM_CREATE.
void CreateDesktop() {
  State& state = System();
  auto desktop = std::make_unique<Window>();
  desktop->handle = NewHandle();
  desktop->class_name = kDesktopClass;
  desktop->procedure = DefWindowProc;
  desktop->visible = true;
  state.desktop = desktop->handle;
  // Reading the handle here is sound: std::move is only a cast, and the pointer is emptied by the
  // assignment itself, after the key has been evaluated.
  state.windows[desktop->handle] = std::move(desktop);
}

void RegisterBuiltInClasses() {
  WNDCLASS dialog{};
  dialog.lpfnWndProc = DefDlgProc;
  dialog.cbWndExtra = DLGWINDOWEXTRA;
  dialog.lpszClassName = kDialogClass.data();
  // The last field marks the class as built in, which keeps UnregisterClass from removing it.
  System().classes.push_back({std::string(kDialogClass), dialog, true});
  RegisterControlClasses();
}

void StartUp() {
  CreateDesktop();
  RegisterBuiltInClasses();
}

}  // namespace

// The first call creates the desktop and the built-in classes, so no separate start call is needed
// whichever function the program calls first. Setting the flag before StartUp keeps the nested
// calls from starting it again.
State& System() {
  static State state;
  static bool started = false;
  if (!started) {
    started = true;  // StartUp asks for the state again
    StartUp();
  }
  return state;
}

const ClassRecord* FindClassRecord(std::string_view name) {
  return FindClass(name);
}

// Windows are held by unique_ptr, so the pointer survives growth of the map; it dies when
// DestroyWindow erases the entry. kNoWindow and handles of destroyed windows give nullptr.
Window* Find(HWND handle) {
  if (handle == kNoWindow) return nullptr;
  State& state = System();
  auto found = state.windows.find(handle);
  return found == state.windows.end() ? nullptr : found->second.get();
}

// The desktop has no WS_CHILD style either, so it has to be ruled out by its handle.
bool IsTopLevel(const Window& window) {
  return !window.IsChild() && window.handle != System().desktop;
}

// Climbs the parent links, not the owner links: a control leads to its dialog, and an owned dialog
// is its own top. The desktop answers itself, so callers that want a real top-level window test
// for it.
HWND TopLevelOf(HWND handle) {
  Window* window = Find(handle);
  while (window != nullptr && window->IsChild()) window = Find(window->parent);
  return window == nullptr ? kNoWindow : window->handle;
}

// Each child is followed by everything below it: with children B and D, and C inside B, the order
// is B, C, D. The result is a copy of handles, so it stays usable while windows come and go, but a
// handle in it may by then be dead.
std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> out;
  Window* window = Find(parent);
  if (window == nullptr) return out;
  for (HWND child : window->children) {
    out.push_back(child);
    std::vector<HWND> below = Descendants(child);
    out.insert(out.end(), below.begin(), below.end());
  }
  return out;
}

void MarkDirty() {
  System().dirty = true;
}

// The offset keeps every stock handle nonzero, so WHITE_BRUSH, number 0, becomes 0x0100 and cannot
// be mistaken for no object.
HGDIOBJ StockObject(int object) {
  return static_cast<HGDIOBJ>(0x0100 + object);
}

// Owned windows stay above their owner, so bringing a window up brings its owned windows up
// after it.
void BringToTop(HWND handle) {
  State& state = System();
  auto& order = state.z_order;
  auto at = std::find(order.begin(), order.end(), handle);
  if (at == order.end()) return;
  order.erase(at);
  order.push_back(handle);
  // The owned windows are collected first because the recursion reorders the vector being walked.
  // With A, B, C from bottom to top and B owned by A, raising A gives B, C, A and then C, A, B.
  std::vector<HWND> owned;
  for (HWND other : order) {
    Window* window = Find(other);
    if (window != nullptr && window->owner == handle) owned.push_back(other);
  }
  for (HWND other : owned) BringToTop(other);
  MarkDirty();
}

// A child's place is relative to its parent's client area, so the origins add up on the way to the
// top-level window. A child at 2,1 in a client area at 10,5 starts at 12,6 on the screen.
RECT ScreenRectOfClient(const Window& window) {
  if (!window.IsChild()) return window.place;
  Window* parent = Find(window.parent);
  RECT origin = parent == nullptr ? RECT{} : ScreenRectOfClient(*parent);
  return {origin.left + window.place.left, origin.top + window.place.top,
          origin.left + window.place.right, origin.top + window.place.bottom};
}

namespace {

// Minimised windows line up along the bottom of the screen, each an icon of this size with
// its title under it: three rows of the icon and the title.
constexpr int kIconWidth = 18;
constexpr int kIconHeight = 4;

RECT IconRect(const Window& window) {
  State& state = System();
  int slot = 0;
  for (const auto& [handle, other] : state.windows) {
    if (other->minimised && IsTopLevel(*other) && other->created < window.created) ++slot;
  }
  int height = WorkArea().height;
  return {slot * kIconWidth, height - kIconHeight, (slot + 1) * kIconWidth, height};
}

}  // namespace

RECT WindowRect(const Window& window) {
  if (window.handle == System().desktop) {
    ScreenSize screen = WorkArea();
    return {0, 0, screen.width, screen.height};
  }
  if (window.IsChild()) return ScreenRectOfClient(window);
  if (window.minimised) return IconRect(window);
  return {window.place.left - 1, window.place.top - 1, window.place.right + 1,
          window.place.bottom + 1};
}

namespace {

// The smallest screen the program's dialogs are laid out for.
constexpr ScreenSize kSmallestScreen{80, 24};

bool Smaller(ScreenSize screen) {
  return screen.width < kSmallestScreen.width || screen.height < kSmallestScreen.height;
}

bool operator==(ScreenSize a, ScreenSize b) {
  return a.width == b.width && a.height == b.height;
}

}  // namespace

ScreenSize WorkArea() {
  ScreenSize screen = CurrentDisplay().Screen();
  if (Smaller(screen)) screen.height = std::max(screen.height - 1, 0);
  return screen;
}

std::string SizeNote() {
  ScreenSize screen = CurrentDisplay().Screen();
  if (!Smaller(screen)) return "";
  return "Make the terminal at least " + std::to_string(kSmallestScreen.width) + " x " +
         std::to_string(kSmallestScreen.height);
}

// The title bar comes first: a window too large for the screen keeps its top-left corner on
// it, so that it can still be moved, and its buttons reached with the keyboard.
void FitToScreen(Window& window) {
  if (!IsTopLevel(window)) return;
  ScreenSize area = WorkArea();
  int width = window.placed.right - window.placed.left + 2;
  int height = window.placed.bottom - window.placed.top + 2;
  int left = std::max(std::min(window.placed.left - 1, area.width - width), 0);
  int top = std::max(std::min(window.placed.top - 1, area.height - height), 0);
  RECT fitted = {left + 1, top + 1, left + width - 1, top + height - 1};
  if (fitted.left != window.place.left || fitted.top != window.place.top ||
      fitted.right != window.place.right || fitted.bottom != window.place.bottom) {
    window.place = fitted;
    MarkDirty();
  }
}

void FitWindowsToScreen() {
  State& state = System();
  ScreenSize screen = CurrentDisplay().Screen();
  if (screen == state.fitted_to) return;
  state.fitted_to = screen;
  for (const auto& [handle, window] : state.windows) FitToScreen(*window);
  MarkDirty();
}

namespace {

// The newest system-modal dialog running, or nullptr.
const Window* NewestSystemModal() {
  const auto& runs = System().modal_runs;
  // Runs are stored oldest first, so walking backwards meets the newest first. A run whose dialog
  // has no window, not yet or no longer, is passed over.
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    const Window* dialog = Find((*run)->dialog);
    if (dialog != nullptr && (dialog->style & DS_SYSMODAL) != 0) return dialog;
  }
  return nullptr;
}

}  // namespace

bool MayTakeInput(HWND handle) {
  const Window* window = Find(handle);
  if (window == nullptr || !IsTopLevel(*window) || !window->visible || !window->enabled) {
    return false;
  }
  const Window* system_modal = NewestSystemModal();
  // Creation order decides: the system-modal dialog itself and windows created after it, such as a
  // message box opened from it, still take input, while older windows are shut out.
  return system_modal == nullptr || window->created >= system_modal->created;
}

bool SystemModalRuns() {
  return NewestSystemModal() != nullptr;
}

// The active window may be disabled or hidden, for instance the owner of a running dialog, so the
// search falls back to the modal dialogs from the newest, then to the other windows from the top
// down.
HWND InputWindow() {
  State& state = System();
  if (MayTakeInput(state.active)) return state.active;
  for (auto run = state.modal_runs.rbegin(); run != state.modal_runs.rend(); ++run) {
    if (MayTakeInput((*run)->dialog)) return (*run)->dialog;
  }
  for (auto handle = state.z_order.rbegin(); handle != state.z_order.rend(); ++handle) {
    if (MayTakeInput(*handle)) return *handle;
  }
  return kNoWindow;
}

}  // namespace internal

using namespace internal;

// ---- Classes ----

ATOM RegisterClass(const WNDCLASS* window_class) {
  if (window_class == nullptr || window_class->lpfnWndProc == nullptr ||
      window_class->lpszClassName == nullptr || *window_class->lpszClassName == '\0' ||
      FindClass(window_class->lpszClassName) != nullptr) {
    return 0;
  }
  State& state = System();
  // The caller's record is copied, so clearing the pointers below does not touch it; the name
  // lives on in the record's own string.
  ClassRecord record{window_class->lpszClassName, *window_class, false};
  record.fields.lpszClassName = nullptr;  // the caller's text need not outlive the call
  record.fields.lpszMenuName = nullptr;
  state.classes.push_back(std::move(record));
  // The size is taken after the push and counts the built-in classes too; the base keeps a
  // successful answer apart from 0.
  return static_cast<ATOM>(0xC000 + state.classes.size());
}

BOOL UnregisterClass(const char* class_name, HINSTANCE instance) {
  if (class_name == nullptr) return FALSE;
  ClassRecord* record = FindClass(class_name);
  if (record == nullptr || record->built_in || record->fields.hInstance != instance) return FALSE;
  // Windows keep a copy of the class name and procedure rather than a link to the record, so use
  // of the class is found by comparing names.
  for (const auto& [handle, window] : System().windows) {
    if (SameName(window->class_name, record->name)) return FALSE;
  }
  auto& classes = System().classes;
  // The distance from the start of the vector turns the pointer into an index for erase.
  classes.erase(classes.begin() + (record - classes.data()));
  return TRUE;
}

int GetClassName(HWND handle, char* buffer, int size) {
  Window* window = Find(handle);
  return window == nullptr ? 0 : CopyText(window->class_name, buffer, size);
}

// ---- Creating and destroying ----

HWND CreateWindow(const char* class_name, const char* title, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu_or_id, HINSTANCE, void* param) {
  ClassRecord* record = class_name == nullptr ? nullptr : FindClass(class_name);
  if (record == nullptr) return kNoWindow;
  bool child = (style & WS_CHILD) != 0;
  if (child && Find(parent) == nullptr) return kNoWindow;
  State& state = System();
  auto window = std::make_unique<Window>();
  HWND handle = NewHandle();
  window->handle = handle;
  window->class_name = record->name;
  window->procedure = record->fields.lpfnWndProc;
  window->kind = KindOf(record->name, style);
  window->style = style & ~WS_VISIBLE;
  window->text = title == nullptr ? "" : title;
  window->created = state.next_created++;
  window->font = StockObject(SYSTEM_FONT);
  if (child) {
    window->parent = parent;
    window->id = static_cast<std::int16_t>(menu_or_id);
    window->place = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    window->visible = (style & WS_VISIBLE) != 0;
    window->enabled = (style & WS_DISABLED) == 0;
    window->look = Find(parent)->look;
    Find(parent)->children.push_back(handle);
  } else {
    window->owner = TopLevelOf(parent) == state.desktop ? kNoWindow : TopLevelOf(parent);
    window->placed = {x + 1, y + 1, x + 1 + std::max(width - 2, 0),
                      y + 1 + std::max(height - 2, 0)};
    FitToScreen(*window);
    window->enabled = (style & WS_DISABLED) == 0;
    if ((style & WS_SYSMENU) != 0) CreateSystemMenu(*window);
    state.z_order.push_back(handle);
  }
  state.windows[handle] = std::move(window);
  MarkDirty();
  if (SendMessage(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
    DestroyWindow(handle);
    return kNoWindow;
  }
  if (!child && (style & WS_VISIBLE) != 0) ShowWindow(handle, SW_SHOW);
  return handle;
}

// Owned windows go first, then WM_DESTROY is sent, then the children go, and only then is the
// record removed. So the procedure can still read its controls during WM_DESTROY. Each step may
// run window procedures, so the window is looked up again after it.
BOOL DestroyWindow(HWND handle) {
  State& state = System();
  Window* window = Find(handle);
  if (window == nullptr || handle == state.desktop) return FALSE;
  std::vector<HWND> owned;
  for (HWND other : state.z_order) {
    Window* candidate = Find(other);
    if (candidate != nullptr && candidate->owner == handle) owned.push_back(other);
  }
  for (HWND other : owned) DestroyWindow(other);
  SendMessage(handle, WM_DESTROY, 0, 0);
  window = Find(handle);
  if (window == nullptr) return TRUE;  // its procedure destroyed it already
  // Copied because each child takes itself out of this list as it is destroyed.
  std::vector<HWND> children = window->children;
  for (HWND child : children) DestroyWindow(child);

  window = Find(handle);
  if (window == nullptr) return TRUE;
  // These are noted now because the record is gone by the time focus and activation are settled
  // below.
  HWND parent = window->parent;
  HWND owner = window->owner;
  bool child = window->IsChild();
  HWND top = TopLevelOf(handle);
  if (Window* parent_window = Find(parent)) {
    std::erase(parent_window->children, handle);
  }
  std::erase(state.z_order, handle);
  // Messages still waiting are dropped, so they cannot reach a later window that gets the same
  // handle.
  std::erase_if(state.queue,
                [handle](const QueuedMessage& queued) { return queued.window == handle; });
  state.windows.erase(handle);
  if (state.menu && state.menu->window == handle) state.menu.reset();
  if (state.tracking && state.tracking->window == handle) state.tracking.reset();
  if (child) {
    if (Window* top_window = Find(top); top_window != nullptr && top_window->focus == handle) {
      // With no control holding the focus, GetFocus answers the top-level window itself.
      top_window->focus = kNoWindow;
    }
  } else {
    // Activation passes to the owner. Since owned windows are destroyed first, an active dialog
    // hands it to its owner, and if that is being destroyed too, on to the owner's owner.
    if (state.active == handle) state.active = owner;
    ModalEnded(handle);
  }
  MarkDirty();
  return TRUE;
}

BOOL IsWindow(HWND handle) {
  return Find(handle) != nullptr ? TRUE : FALSE;
}

HWND GetDesktopWindow() {
  return System().desktop;
}

HWND GetParent(HWND handle) {
  Window* window = Find(handle);
  if (window == nullptr) return kNoWindow;
  return window->IsChild() ? window->parent : window->owner;
}

// Searches top-level windows only. A window of this process wins over a remote one, which is asked
// for only when a class is named.
HWND FindWindow(const char* class_name, const char* title) {
  State& state = System();
  for (HWND handle : state.z_order) {
    const Window* window = Find(handle);
    if ((class_name == nullptr || SameName(window->class_name, class_name)) &&
        (title == nullptr || window->text == title)) {
      return handle;
    }
  }
  if (class_name != nullptr && state.remote != nullptr && state.remote->Find(class_name)) {
    return kRemoteWindow;
  }
  return kNoWindow;
}

// Only the pointer is kept, so the object must outlive its use here. With nullptr no remote window
// is found, shown or activated.
void SetRemoteWindows(RemoteWindows* remote) {
  System().remote = remote;
}
void AddPoller(Poller poller) {
  System().pollers.push_back(poller);
}

// ---- Text ----

BOOL SetWindowText(HWND handle, const char* text) {
  // The text goes through the window's own procedure, which may treat it in its own way before
  // DefWindowProc stores it. A window that is gone answers 0, hence FALSE.
  return SendMessage(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

int GetWindowText(HWND handle, char* buffer, int size) {
  // A negative size would turn into a huge unsigned count in wParam, so it is raised to 0.
  return static_cast<int>(SendMessage(handle, WM_GETTEXT, static_cast<WPARAM>(std::max(size, 0)),
                                      reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND handle) {
  return static_cast<int>(SendMessage(handle, WM_GETTEXTLENGTH, 0, 0));
}

// ---- Geometry ----

int GetSystemMetrics(int index) {
  ScreenSize screen = WorkArea();
  switch (index) {
    case SM_CXSCREEN:
      return screen.width;
    case SM_CYSCREEN:
      return screen.height;
    default:
      return 0;
  }
}

BOOL GetWindowRect(HWND handle, RECT* rect) {
  Window* window = Find(handle);
  if (window == nullptr || rect == nullptr) return FALSE;
  // The program is told where it put the window, also where the screen shows it moved to fit.
  if (IsTopLevel(*window) && !window->minimised) {
    const RECT& placed = window->placed;
    *rect = {placed.left - 1, placed.top - 1, placed.right + 1, placed.bottom + 1};
  } else {
    *rect = WindowRect(*window);
  }
  return TRUE;
}

BOOL GetClientRect(HWND handle, RECT* rect) {
  Window* window = Find(handle);
  // The client area starts at 0,0 in its own coordinates and keeps its normal size while the
  // window is minimised; GetWindowRect gives the icon's rectangle then.
  if (window == nullptr || rect == nullptr) return FALSE;
  *rect = {0, 0, window->Width(), window->Height()};
  return TRUE;
}

BOOL SetWindowPos(HWND handle, HWND, int x, int y, int width, int height, UINT flags) {
  Window* window = Find(handle);
  if (window == nullptr || handle == System().desktop) return FALSE;
  int frame = window->IsChild() ? 0 : 1;
  bool top_level = IsTopLevel(*window);
  RECT& place = top_level ? window->placed : window->place;
  int old_width = window->Width();
  int old_height = window->Height();
  if ((flags & SWP_NOMOVE) == 0) {
    place = {x + frame, y + frame, x + frame + old_width, y + frame + old_height};
  }
  if ((flags & SWP_NOSIZE) == 0) {
    place.right = place.left + std::max(width - 2 * frame, 0);
    place.bottom = place.top + std::max(height - 2 * frame, 0);
  }
  if (top_level) FitToScreen(*window);
  bool resized = window->Width() != old_width || window->Height() != old_height;
  MarkDirty();
  if (top_level && (flags & SWP_NOZORDER) == 0) BringToTop(handle);
  if ((flags & SWP_HIDEWINDOW) != 0) ShowWindow(handle, SW_HIDE);
  if ((flags & SWP_SHOWWINDOW) != 0) ShowWindow(handle, SW_SHOWNA);
  window = Find(handle);
  if (window != nullptr && top_level && resized && window->size_reported && !window->minimised) {
    ReportSize(handle);
  }
  if (top_level && (flags & SWP_NOACTIVATE) == 0 && IsWindowVisible(handle)) {
    SetActiveWindow(handle);
  }
  return TRUE;
}

// ---- Show state, activation, focus ----

BOOL ShowWindow(HWND handle, int show_command) {
  State& state = System();
  if (handle == kRemoteWindow) {
    if (state.remote != nullptr) state.remote->Show(show_command);
    return TRUE;
  }
  Window* window = Find(handle);
  if (window == nullptr) return FALSE;
  // The state before the change is kept for the answer and to tell whether the window turns into
  // an icon or back.
  bool was_visible = window->visible;
  bool was_minimised = window->minimised;
  bool activate = false;
  bool minimised = window->minimised;
  switch (show_command) {
    case SW_HIDE:
      window->visible = false;
      break;
    case SW_SHOWNORMAL:
    case SW_SHOWMAXIMIZED:  // the terminal has no maximised state
    case SW_RESTORE:
      minimised = false;
      activate = true;
      break;
    case SW_SHOWNOACTIVATE:
      minimised = false;
      break;
    case SW_SHOWMINIMIZED:
      minimised = true;
      activate = true;
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      minimised = true;
      break;
    case SW_SHOW:
      activate = true;
      break;
    case SW_SHOWNA:
      break;
    // An unknown command changes nothing, not even visibility.
    default:
      return was_visible ? TRUE : FALSE;
  }
  if (show_command != SW_HIDE) window->visible = true;
  MarkDirty();
  // Children only become visible or hidden; icons, WM_SIZE and activation are for top-level
  // windows.
  if (!IsTopLevel(*window)) return was_visible ? TRUE : FALSE;
  window->minimised = minimised;
  if (state.menu && state.menu->window == handle) state.menu.reset();
  bool first_show = window->visible && !window->size_reported;
  // WM_SIZE goes out when the window first becomes visible and whenever it is minimised or
  // restored; hiding it and showing it again sends none. From here on only the handle is used, as
  // the procedure may have destroyed the window.
  if (first_show || (window->size_reported && minimised != was_minimised)) ReportSize(handle);
  if (activate && IsWindow(handle)) SetActiveWindow(handle);
  // A hidden window cannot stay active, so its owner takes over, or no window if it has none.
  if (!IsWindowVisible(handle) && state.active == handle) state.active = GetParent(handle);
  return was_visible ? TRUE : FALSE;
}

HWND SetActiveWindow(HWND handle) {
  State& state = System();
  HWND before = state.active;
  if (handle == kRemoteWindow) {
    if (state.remote != nullptr) state.remote->Activate();
    return before;
  }
  // A control activates the window it belongs to. No message is sent, and a disabled window may
  // become active; InputWindow decides who really gets the input.
  HWND top = TopLevelOf(handle);
  if (top == kNoWindow || top == state.desktop) return before;
  state.active = top;
  BringToTop(top);
  ++state.activity;
  return before;
}

HWND GetActiveWindow() {
  return System().active;
}

HWND SetFocus(HWND handle) {
  HWND before = GetFocus();
  HWND top = TopLevelOf(handle);
  Window* top_window = Find(top);
  if (top_window == nullptr || top == System().desktop) return before;
  // The focus is remembered for each top-level window, so setting it in an inactive one shows in
  // GetFocus only once that window is active.
  top_window->focus = handle;
  MarkDirty();
  return before;
}

HWND GetFocus() {
  Window* top = Find(System().active);
  if (top == nullptr) return kNoWindow;
  return top->focus == kNoWindow ? top->handle : top->focus;
}

BOOL EnableWindow(HWND handle, BOOL enable) {
  Window* window = Find(handle);
  if (window == nullptr || handle == System().desktop) return FALSE;
  bool was_disabled = !window->enabled;
  window->enabled = enable != FALSE;
  MarkDirty();
  // A user cannot type into a control that was switched off under the caret, so the focus
  // goes on to the next control that takes it.
  if (!window->enabled && window->IsChild()) {
    Window* top = Find(TopLevelOf(handle));
    if (top != nullptr && top->focus == handle) MoveFocusOnFrom(handle);
  }
  return was_disabled ? TRUE : FALSE;
}

// A child is visible only if it and every parent up to its top-level window are. Owners do not
// count, and a minimised window still counts as visible.
BOOL IsWindowVisible(HWND handle) {
  Window* window = Find(handle);
  while (window != nullptr) {
    if (!window->visible) return FALSE;
    if (!window->IsChild()) return TRUE;
    window = Find(window->parent);
  }
  return FALSE;
}

BOOL IsWindowEnabled(HWND handle) {
  Window* window = Find(handle);
  return window != nullptr && window->enabled ? TRUE : FALSE;
}

BOOL IsIconic(HWND handle) {
  Window* window = Find(handle);
  return window != nullptr && window->minimised ? TRUE : FALSE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM value) {
  if (proc == nullptr) return FALSE;
  // The list is drawn up before the first call, so the procedure may destroy windows, which are
  // then skipped, and windows it creates are not visited. The answer is TRUE even when the
  // procedure stopped the walk.
  for (HWND child : Descendants(parent)) {
    if (IsWindow(child) && !proc(child, value)) break;
  }
  return TRUE;
}

// ---- Messages ----

LRESULT SendMessage(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* window = Find(handle);
  if (window == nullptr) return 0;
  State& state = System();
  ++state.activity;
  // Any procedure may change what is on the screen, so every message sent asks for a repaint.
  state.dirty = true;
  return window->procedure(handle, message, wparam, lparam);
}

BOOL PostMessage(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  if (Find(handle) == nullptr) return FALSE;
  ++System().activity;
  // The parameters are stored as they are, so anything lParam points to must still exist when the
  // message is handled.
  System().queue.push_back({handle, message, wparam, lparam});
  return TRUE;
}

LRESULT DefWindowProc(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* window = Find(handle);
  if (window == nullptr) return 0;
  switch (message) {
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lparam);
      window->text = text == nullptr ? "" : text;
      // The display is told only of top-level titles, after the new text is stored.
      if (IsTopLevel(*window)) CurrentDisplay().TitleChanged(handle, window->text);
      return TRUE;
    }
    case WM_GETTEXT:
      return CopyText(window->text, reinterpret_cast<char*>(lparam), static_cast<int>(wparam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(window->text.size());
    case WM_SETFONT:
      window->font = static_cast<HFONT>(wparam);
      return 0;
    case WM_GETFONT:
      return window->font;
    case WM_CLOSE:
      DestroyWindow(handle);
      return 0;
    case WM_SYSCOMMAND:
      SystemCommandDefault(handle, wparam);
      return 0;
    // The 0 answered for WM_CREATE lets creation go ahead, since only -1 refuses it.
    default:
      return 0;
  }
}

// ---- System objects ----

HGDIOBJ GetStockObject(int object) {
  return object >= WHITE_BRUSH && object <= SYSTEM_FONT ? StockObject(object) : 0;
}

namespace {

// A handle is the base plus the name's place in the list. Names are only ever appended, so handles
// stay valid, and the third icon name gives 0x0302. A new name is added without checking that such
// an icon or cursor exists.
HANDLE NamedHandle(std::vector<std::string>& names, HANDLE base, const char* name) {
  if (name == nullptr) return 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (SameName(names[i], name)) return static_cast<HANDLE>(base + i);
  }
  names.emplace_back(name);
  return static_cast<HANDLE>(base + names.size() - 1);
}

}  // namespace

HICON LoadIcon(HINSTANCE, const char* name) {
  return NamedHandle(System().icon_names, kFirstIcon, name);
}

HCURSOR LoadCursor(HINSTANCE, const char* name) {
  return NamedHandle(System().cursor_names, kFirstCursor, name);
}

DWORD GetVersion() {
  return CurrentDisplay().Version();
}

UINT SetErrorMode(UINT mode) {
  UINT before = System().error_mode;
  System().error_mode = mode;
  return before;
}

void SetNewDialogLook(Look look) {
  System().new_dialog_look = look;
}

void SetLook(HWND handle, Look look) {
  if (Window* window = Find(handle)) window->look = look;
  // No message is sent in this loop, so every handle in the list still finds its window. Children
  // created later copy the look from their parent.
  for (HWND child : Descendants(handle)) Find(child)->look = look;
  MarkDirty();
}

namespace testing {

void ResetWindowSystem() {
  State& state = System();
  state = State();
  SetDisplay(nullptr);
  StartUp();
}

}  // namespace testing

}  // namespace win
