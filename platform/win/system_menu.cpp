// The system menu of a window with WS_SYSMENU, its popup on the screen, the usual effect of
// the system commands, and moving or sizing a window from the keyboard.

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/win/text_layout.h"
#include "platform/win/window_system.h"

namespace win {
namespace internal {
namespace {

// CreateSystemMenu and a revert through GetSystemMenu both start from this list. Positions count
// the separator: Restore is 0, the separator 5 and Close 6. No item is stored as grayed, since
// ItemGrayed works that out whenever it is asked.
std::vector<MenuItem> StandardMenu() {
  return {
      {SC_RESTORE, "&Restore", 0},     {SC_MOVE, "&Move", 0},         {SC_SIZE, "&Size", 0},
      {SC_MINIMIZE, "Mi&nimize", 0},   {SC_MAXIMIZE, "Ma&ximize", 0}, {0, "", MF_SEPARATOR},
      {SC_CLOSE, "&Close\tAlt+F4", 0},
  };
}

Window* MenuOwner(HMENU menu) {
  if (menu == 0) return nullptr;
  for (const auto& [handle, window] : System().windows) {
    if (window->menu_handle == menu) return window.get();
  }
  return nullptr;
}

// The item an id or position names, or nullptr.
MenuItem* ItemOf(Window* window, UINT id_or_position, UINT flags) {
  // The pointer returned leads into the window's own vector, so adding or removing an item makes
  // it stale. By command, separators are passed over, so id 0 does not find one here; RemoveMenu
  // handles that case itself.
  if (window == nullptr) return nullptr;
  auto& items = window->system_menu;
  if ((flags & MF_BYPOSITION) != 0) {
    return id_or_position < items.size() ? &items[id_or_position] : nullptr;
  }
  for (MenuItem& item : items) {
    if ((item.flags & MF_SEPARATOR) == 0 && item.id == id_or_position) return &item;
  }
  return nullptr;
}

bool Selectable(const MenuItem& item) {
  return (item.flags & MF_SEPARATOR) == 0;
}

std::string_view LabelOf(const MenuItem& item) {
  std::string_view text = item.text;
  return text.substr(0, text.find('\t'));
}

// `item` refers into the window's menu, which the window's procedure may change during
// SendMessage, so the id and the grayed state are taken first. The popup closes before the command
// goes out, so a handler does not run with it still open. A grayed item closes the popup and
// beeps, and no command is sent.
void Choose(HWND handle, const MenuItem& item) {
  UINT id = item.id;
  bool grayed = ItemGrayed(*Find(handle), item);
  System().menu.reset();
  MarkDirty();
  if (grayed) {
    MessageBeep(0);
    return;
  }
  SendMessage(handle, WM_SYSCOMMAND, id, 0);
}

// Needs an open menu whose window still exists. Goes round the items until one is no separator;
// grayed ones can be highlighted. Adding `count` keeps the index from being negative: with 7
// items, Up from 0 gives -1, then 6. Down from 4 skips the separator at 5 and lands on 6. With
// nothing but separators the highlight stays put.
void MoveHighlight(int step) {
  OpenMenu& menu = *System().menu;
  const auto& items = Find(menu.window)->system_menu;
  int count = static_cast<int>(items.size());
  for (int moved = 1; moved <= count; ++moved) {
    int index = ((menu.highlighted + step * moved) % count + count) % count;
    if (Selectable(items[static_cast<std::size_t>(index)])) {
      menu.highlighted = index;
      MarkDirty();
      return;
    }
  }
}

}  // namespace

void CreateSystemMenu(Window& window) {
  window.menu_handle = System().next_menu++;
  window.system_menu = StandardMenu();
}

// Flags given to AppendMenu come first; then style and state decide at each call, so nothing needs
// updating when a window is minimised. SC_MOVE, SC_CLOSE and the program's own ids are grayed by
// their flags alone.
bool ItemGrayed(const Window& window, const MenuItem& item) {
  if ((item.flags & (MF_GRAYED | MF_DISABLED)) != 0) return true;
  switch (item.id) {
    case SC_RESTORE:
      return !window.minimised;
    case SC_SIZE:
      return (window.style & WS_THICKFRAME) == 0 || window.minimised;
    case SC_MINIMIZE:
      return (window.style & WS_MINIMIZEBOX) == 0 || window.minimised;
    case SC_MAXIMIZE:
      return true;  // the terminal has no maximised state
    default:
      return false;
  }
}

// Gives a command without the popup. The item must still be in the menu: once RemoveMenu has taken
// SC_CLOSE out, asking for it here answers false. True means the command was sent, not that the
// window obeyed it.
bool ChooseSystemItem(HWND handle, UINT id) {
  Window* window = Find(handle);
  if (window == nullptr || (window->style & WS_SYSMENU) == 0) return false;
  MenuItem* item = ItemOf(window, id, MF_BYCOMMAND);
  if (item == nullptr || ItemGrayed(*window, *item)) return false;
  SendMessage(handle, WM_SYSCOMMAND, id, 0);
  return true;
}

void OpenSystemMenu(HWND handle) {
  Window* window = Find(handle);
  if (window == nullptr || (window->style & WS_SYSMENU) == 0 || window->system_menu.empty()) {
    return;
  }
  // -1 is the place before the first item, so one step down finds the first that is no separator.
  // If there is none it stays -1, which MenuKey checks at Enter.
  System().menu = OpenMenu{handle, -1};
  MoveHighlight(1);
  MarkDirty();
}

// In the standard menu Close is the widest: 5 columns, 2 between and 6 for Alt+F4 make 13, and
// with border and blanks 17. Its 7 items and two border rows make 9 rows.
RECT MenuRect(const Window& window) {
  int width = 0;
  for (const MenuItem& item : window.system_menu) {
    std::string_view text = item.text;
    std::size_t tab = text.find('\t');
    int shown = TextColumns(StripMnemonic(text.substr(0, tab)).text);
    if (tab != std::string_view::npos) shown += 2 + TextColumns(text.substr(tab + 1));
    width = std::max(width, shown);
  }
  width += 4;  // the border and a blank on each side
  int height = static_cast<int>(window.system_menu.size()) + 2;
  RECT anchor = WindowRect(window);
  ScreenSize screen = CurrentDisplay().Screen();
  int top = window.minimised ? anchor.top - height : anchor.top + 1;
  // std::clamp needs its bounds in order, so for a menu wider than the screen the upper bound
  // becomes 0 and the menu starts at the left edge. The top is treated alike.
  int left = std::clamp(anchor.left, 0, std::max(screen.width - width, 0));
  top = std::clamp(top, 0, std::max(screen.height - height, 0));
  return {left, top, left + width, top + height};
}

bool MenuKey(const KeyPress& key) {
  State& state = System();
  Window* window = Find(state.menu->window);
  if (window == nullptr) {
    state.menu.reset();
    return true;
  }
  auto& items = window->system_menu;
  switch (key.key) {
    case Key::kUp:
      MoveHighlight(-1);
      break;
    case Key::kDown:
      MoveHighlight(1);
      break;
    case Key::kEnter:
      if (state.menu->highlighted >= 0) {
        Choose(window->handle, items[static_cast<std::size_t>(state.menu->highlighted)]);
      }
      break;
    case Key::kEscape:
      state.menu.reset();
      MarkDirty();
      break;
    case Key::kNone: {
      if (key.character == ' ' && key.modifier == Modifier::kAlt) {
        state.menu.reset();
        MarkDirty();
        break;
      }
      char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(key.character)));
      for (const MenuItem& item : items) {
        if (Selectable(item) && MnemonicOf(LabelOf(item)) == wanted) {
          Choose(window->handle, item);
          // The command may have changed `items`, so the loop must end here without another look
          // at them.
          break;
        }
      }
      break;
    }
    default:
      break;
  }
  return true;
}

void MenuClick(int x, int y) {
  State& state = System();
  Window* window = Find(state.menu->window);
  if (window != nullptr) {
    RECT rect = MenuRect(*window);
    // The border takes the first row: with the top at 5, a click at y 6 gives row 0. A click on
    // the border, on a separator or outside falls through and closes the popup without a command.
    int row = y - rect.top - 1;
    if (x > rect.left && x < rect.right - 1 && row >= 0 &&
        row < static_cast<int>(window->system_menu.size())) {
      const MenuItem& item = window->system_menu[static_cast<std::size_t>(row)];
      if (Selectable(item)) {
        Choose(window->handle, item);
        return;
      }
    }
  }
  state.menu.reset();
  MarkDirty();
}

void SystemCommandDefault(HWND handle, WPARAM command) {
  Window* window = Find(handle);
  if (window == nullptr) return;
  switch (command) {
    case SC_MINIMIZE:
      ShowWindow(handle, SW_MINIMIZE);
      break;
    case SC_RESTORE:
      ShowWindow(handle, SW_RESTORE);
      break;
    case SC_CLOSE:
      SendMessage(handle, WM_CLOSE, 0, 0);
      break;
    case SC_MOVE:
    case SC_SIZE:
      if (!window->minimised || command == SC_MOVE) {
        System().tracking = Tracking{handle, WindowRect(*window), command == SC_SIZE};
        MarkDirty();
      }
      break;
    default:
      break;
  }
}

// While a window is moved or sized, the arrows move its edge one cell, Enter keeps the new
// place and Esc puts it back.
bool TrackingKey(const KeyPress& key) {
  State& state = System();
  Tracking tracking = *state.tracking;
  Window* window = Find(tracking.window);
  if (window == nullptr) {
    state.tracking.reset();
    return true;
  }
  RECT rect = WindowRect(*window);
  int dx = key.key == Key::kRight ? 1 : key.key == Key::kLeft ? -1 : 0;
  int dy = key.key == Key::kDown ? 1 : key.key == Key::kUp ? -1 : 0;
  if (dx != 0 || dy != 0) {
    if (tracking.sizing) {
      // Only the right or bottom edge moves. Three cells are the frame on both sides and one cell
      // between, so Left at width 3 leaves it at 3.
      SetWindowPos(tracking.window, 0, 0, 0, std::max(rect.right - rect.left + dx, 3),
                   std::max(rect.bottom - rect.top + dy, 3),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
      SetWindowPos(tracking.window, 0, rect.left + dx, rect.top + dy, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  } else if (key.key == Key::kEscape) {
    const RECT& old = tracking.original;
    SetWindowPos(tracking.window, 0, old.left, old.top, old.right - old.left, old.bottom - old.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    state.tracking.reset();
  } else if (key.key == Key::kEnter) {
    state.tracking.reset();
  }
  MarkDirty();
  return true;
}

}  // namespace internal

using namespace internal;

HMENU GetSystemMenu(HWND handle, BOOL revert) {
  Window* window = Find(handle);
  if (window == nullptr || (window->style & WS_SYSMENU) == 0) return 0;
  if (revert != FALSE) {
    // Only the items are replaced; a handle given out before stays good. The 0 is the normal
    // answer here, not a failure.
    window->system_menu = StandardMenu();
    return 0;
  }
  return window->menu_handle;
}

BOOL RemoveMenu(HMENU menu, UINT id_or_position, UINT flags) {
  Window* window = MenuOwner(menu);
  MenuItem* item = ItemOf(window, id_or_position, flags);
  if (item == nullptr) {
    if ((flags & MF_BYPOSITION) != 0 || window == nullptr) return FALSE;
    // By command a separator is found by its id 0 as well.
    auto found = std::find_if(
        window->system_menu.begin(), window->system_menu.end(),
        [id_or_position](const MenuItem& candidate) { return candidate.id == id_or_position; });
    if (found == window->system_menu.end()) return FALSE;
    item = &*found;
  }
  // Both searches leave `item` pointing into this vector, so the difference is its index. Later
  // items move up one position, so a caller removing several by position should start from the
  // highest.
  window->system_menu.erase(window->system_menu.begin() + (item - window->system_menu.data()));
  MarkDirty();
  return TRUE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT id, const char* text) {
  Window* window = MenuOwner(menu);
  if (window == nullptr) return FALSE;
  if ((flags & MF_SEPARATOR) != 0) {
    window->system_menu.push_back({0, "", MF_SEPARATOR});
  } else {
    window->system_menu.push_back(
        {id, text == nullptr ? "" : text, flags & (MF_GRAYED | MF_DISABLED)});
  }
  MarkDirty();
  return TRUE;
}

int GetMenuItemCount(HMENU menu) {
  Window* window = MenuOwner(menu);
  return window == nullptr ? -1 : static_cast<int>(window->system_menu.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
  MenuItem* item = ItemOf(MenuOwner(menu), static_cast<UINT>(position), MF_BYPOSITION);
  if (item == nullptr || position < 0) return static_cast<UINT>(-1);
  return Selectable(*item) ? item->id : 0;
}

// Gives the stored text, with its & and tab. A short buffer gets a cut text that is still
// terminated: size 5 turns "&Close\tAlt+F4" into "&Clo" and answers 4.
int GetMenuString(HMENU menu, UINT id_or_position, char* buffer, int size, UINT flags) {
  MenuItem* item = ItemOf(MenuOwner(menu), id_or_position, flags);
  if (item == nullptr || buffer == nullptr || size <= 0) return 0;
  int length = std::min(static_cast<int>(item->text.size()), size - 1);
  std::memcpy(buffer, item->text.data(), static_cast<std::size_t>(length));
  buffer[length] = '\0';
  return length;
}

// The answer for a missing item has every bit set, so compare it with -1 before testing single
// flags. A separator is reported only by position, since ItemOf does not find it by command.
UINT GetMenuState(HMENU menu, UINT id_or_position, UINT flags) {
  Window* window = MenuOwner(menu);
  MenuItem* item = ItemOf(window, id_or_position, flags);
  if (item == nullptr) return static_cast<UINT>(-1);
  if (!Selectable(*item)) return MF_SEPARATOR;
  return ItemGrayed(*window, *item) ? MF_GRAYED : 0;
}

}  // namespace win
