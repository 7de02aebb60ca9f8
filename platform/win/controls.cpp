// The control classes: static texts, frames and icons, push buttons and group boxes, edit
// fields and list boxes. Each keeps its state in its window record and answers its messages
// in its window procedure; clicks and keys reach them as WM_LBUTTONDOWN, WM_LBUTTONDBLCLK
// (lParam: the cell inside the control), WM_KEYDOWN and WM_CHAR.

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/win/window_system.h"

namespace win {
namespace internal {
namespace {

int ClickX(LPARAM lparam) {
  return static_cast<std::int16_t>(LOWORD(lparam));
}
int ClickY(LPARAM lparam) {
  return static_cast<std::int16_t>(HIWORD(lparam));
}

void Notify(HWND control, WORD code) {
  Window* window = Find(control);
  if (window == nullptr) return;
  SendMessage(window->parent, WM_COMMAND, static_cast<WPARAM>(static_cast<WORD>(window->id)),
              MAKELPARAM(control, code));
}

// ---- Push buttons and group boxes ----

void ClickButton(HWND button) {
  SetFocus(button);
  Notify(button, BN_CLICKED);
}

LRESULT ButtonProc(HWND button, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* window = Find(button);
  if (window != nullptr && IsPushButton(*window)) {
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK ||
        (message == WM_CHAR && wparam == ' ')) {
      ClickButton(button);
      return 0;
    }
  }
  return DefWindowProc(button, message, wparam, lparam);
}

// ---- Edit fields ----

void ShowCaret(Window& edit) {
  int width = std::max(edit.Width(), 1);
  EditState& state = edit.edit;
  if (state.caret < state.scroll) state.scroll = state.caret;
  if (state.caret >= state.scroll + width) state.scroll = state.caret - width + 1;
}

void DeleteSelection(Window& edit) {
  EditState& state = edit.edit;
  int low = std::min(state.anchor, state.caret);
  int high = std::max(state.anchor, state.caret);
  edit.text.erase(static_cast<std::size_t>(low), static_cast<std::size_t>(high - low));
  state.anchor = state.caret = low;
}

bool HasSelection(const Window& edit) {
  return edit.edit.anchor != edit.edit.caret;
}

void TypeCharacter(Window& edit, char character) {
  if (static_cast<unsigned char>(character) < ' ' || character == 0x7F) return;
  if ((edit.style & ES_READONLY) != 0) {
    MessageBeep(0);
    return;
  }
  if ((edit.style & ES_UPPERCASE) != 0 && character >= 'a' && character <= 'z') {
    character = static_cast<char>(character - 'a' + 'A');
  }
  int selected = std::abs(edit.edit.anchor - edit.edit.caret);
  int capacity = EditCapacity(edit);
  if (capacity >= 0 && static_cast<int>(edit.text.size()) - selected >= capacity) {
    MessageBeep(0);
    return;
  }
  DeleteSelection(edit);
  edit.text.insert(static_cast<std::size_t>(edit.edit.caret), 1, character);
  edit.edit.anchor = ++edit.edit.caret;
}

void EditKey(Window& edit, UINT key) {
  EditState& state = edit.edit;
  int length = static_cast<int>(edit.text.size());
  int low = std::min(state.anchor, state.caret);
  int high = std::max(state.anchor, state.caret);
  switch (key) {
    case VK_LEFT:
      state.caret = HasSelection(edit) ? low : std::max(state.caret - 1, 0);
      break;
    case VK_RIGHT:
      state.caret = HasSelection(edit) ? high : std::min(state.caret + 1, length);
      break;
    case VK_HOME:
      state.caret = 0;
      break;
    case VK_END:
      state.caret = length;
      break;
    case VK_BACK:
    case VK_DELETE:
      if ((edit.style & ES_READONLY) != 0) {
        MessageBeep(0);
        return;
      }
      if (!HasSelection(edit)) {
        if (key == VK_BACK && state.caret > 0) state.anchor = state.caret - 1;
        if (key == VK_DELETE && state.caret < length) state.anchor = state.caret + 1;
      }
      DeleteSelection(edit);
      return;
    default:
      return;
  }
  state.anchor = state.caret;
}

LRESULT EditProc(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* edit = Find(handle);
  if (edit == nullptr) return 0;
  EditState& state = edit->edit;
  int length = static_cast<int>(edit->text.size());
  switch (message) {
    case WM_SETTEXT:
      DefWindowProc(handle, message, wparam, lparam);
      state = EditState();
      return TRUE;
    case EM_SETSEL: {
      int start = static_cast<int>(static_cast<std::intptr_t>(wparam));
      int end = static_cast<int>(lparam);
      if (end < 0 || end > length) end = length;
      state.anchor = std::clamp(start, 0, length);
      state.caret = end;
      ShowCaret(*edit);
      return TRUE;
    }
    case EM_GETSEL:
      return MAKELPARAM(static_cast<WORD>(std::min(state.anchor, state.caret)),
                        static_cast<WORD>(std::max(state.anchor, state.caret)));
    case WM_CHAR:
      TypeCharacter(*edit, static_cast<char>(wparam));
      ShowCaret(*edit);
      return 0;
    case WM_KEYDOWN:
      EditKey(*edit, static_cast<UINT>(wparam));
      ShowCaret(*edit);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetFocus(handle);
      state.anchor = state.caret = std::clamp(state.scroll + ClickX(lparam), 0, length);
      return 0;
    default:
      return DefWindowProc(handle, message, wparam, lparam);
  }
}

// ---- List boxes ----

// Lines sort without regard to ASCII case, then by their bytes. Bytes that are the same are
// passed without folding: the names of a large folder share long beginnings.
bool SortsBefore(const std::string& a, const std::string& b) {
  std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] == b[i]) continue;
    unsigned char x = static_cast<unsigned char>(dos::FoldCase(a[i]));
    unsigned char y = static_cast<unsigned char>(dos::FoldCase(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

int VisibleRows(const Window& list) {
  RECT inside = ListBoxInside(list);
  return std::max(inside.bottom - inside.top, 1);
}

void ShowRow(Window& list, int row) {
  ListBoxState& state = list.list;
  int rows = VisibleRows(list);
  if (row < state.top) state.top = row;
  if (row >= state.top + rows) state.top = row - rows + 1;
  int count = static_cast<int>(state.lines.size());
  state.top = std::clamp(state.top, 0, std::max(count - rows, 0));
}

void ScrollSideways(Window& list, int columns) {
  RECT inside = ListBoxInside(list);
  int most = std::max(list.list.extent - (inside.right - inside.left), 0);
  list.list.offset = std::clamp(list.list.offset + columns, 0, most);
}

bool Notifies(const Window& list) {
  return (list.style & LBS_NOTIFY) != 0;
}

// Selects a row as the user does, telling the parent when the list asks for notices.
void UserSelects(HWND handle, int row) {
  Window* list = Find(handle);
  if (list == nullptr) return;
  int count = static_cast<int>(list->list.lines.size());
  if (count == 0) return;
  row = std::clamp(row, 0, count - 1);
  bool changed = row != list->list.selection;
  list->list.selection = row;
  ShowRow(*list, row);
  if (changed && Notifies(*list)) Notify(handle, LBN_SELCHANGE);
}

void ListKey(HWND handle, UINT key) {
  Window* list = Find(handle);
  int selection = list->list.selection;
  int page = VisibleRows(*list);
  switch (key) {
    case VK_UP:
      UserSelects(handle, selection < 0 ? 0 : selection - 1);
      break;
    case VK_DOWN:
      UserSelects(handle, selection + 1);
      break;
    case VK_PRIOR:
      UserSelects(handle, std::max(selection, 0) - page + 1);
      break;
    case VK_NEXT:
      UserSelects(handle, std::max(selection, 0) + page - 1);
      break;
    case VK_HOME:
      UserSelects(handle, 0);
      break;
    case VK_END:
      UserSelects(handle, static_cast<int>(list->list.lines.size()) - 1);
      break;
    case VK_LEFT:
      ScrollSideways(*list, -1);
      break;
    case VK_RIGHT:
      ScrollSideways(*list, 1);
      break;
    default:
      break;
  }
}

// A typed letter selects the next row that begins with it.
void ListLetter(HWND handle, char letter) {
  Window* list = Find(handle);
  const auto& lines = list->list.lines;
  int count = static_cast<int>(lines.size());
  for (int step = 1; step <= count; ++step) {
    int row = (list->list.selection + step + count) % count;
    const std::string& line = lines[static_cast<std::size_t>(row)];
    if (!line.empty() && strncasecmp(line.c_str(), &letter, 1) == 0) {
      UserSelects(handle, row);
      return;
    }
  }
}

void ListClick(HWND handle, int x, int y, bool double_click) {
  SetFocus(handle);
  Window* list = Find(handle);
  if (list == nullptr) return;
  RECT inside = ListBoxInside(*list);
  int page = VisibleRows(*list);
  if (x >= inside.right && (list->style & WS_VSCROLL) != 0) {  // the vertical scroll bar
    int middle = (inside.top + inside.bottom) / 2;
    list->list.top += y < middle ? -page : page;
    ShowRow(*list, list->list.top);
    return;
  }
  if (y >= inside.bottom && ListBoxHasHorizontalBar(*list)) {
    int half = std::max((inside.right - inside.left) / 2, 1);
    ScrollSideways(*list, x < (inside.left + inside.right) / 2 ? -half : half);
    return;
  }
  int row = list->list.top + y - inside.top;
  if (x < inside.left || y < inside.top || row >= static_cast<int>(list->list.lines.size())) {
    return;
  }
  if (!double_click) {
    // Every click tells the parent, also one on the row already selected.
    list->list.selection = row;
    ShowRow(*list, row);
    if (Notifies(*list)) Notify(handle, LBN_SELCHANGE);
  } else {
    list->list.selection = row;
    if (Notifies(*list)) Notify(handle, LBN_DBLCLK);
  }
}

LRESULT ListBoxProc(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* list = Find(handle);
  if (list == nullptr) return 0;
  ListBoxState& state = list->list;
  auto& lines = state.lines;
  int count = static_cast<int>(lines.size());
  int index = static_cast<int>(static_cast<std::intptr_t>(wparam));
  bool in_range = index >= 0 && index < count;
  switch (message) {
    case LB_ADDSTRING: {
      const char* text = reinterpret_cast<const char*>(lparam);
      std::string line = text == nullptr ? "" : text;
      auto at = (list->style & LBS_SORT) != 0
                    ? std::upper_bound(lines.begin(), lines.end(), line, SortsBefore)
                    : lines.end();
      int row = static_cast<int>(at - lines.begin());
      lines.insert(at, std::move(line));
      if (state.selection >= row) ++state.selection;
      return row;
    }
    case LB_DELETESTRING:
      if (!in_range) return LB_ERR;
      lines.erase(lines.begin() + index);
      if (state.selection == index) state.selection = -1;
      if (state.selection > index) --state.selection;
      ShowRow(*list, state.top);
      return count - 1;
    case LB_RESETCONTENT:
      lines.clear();
      state.selection = -1;
      state.top = 0;
      state.offset = 0;
      return 0;
    case LB_SETCURSEL:
      if (!in_range) {
        if (index == -1) state.selection = -1;
        return LB_ERR;
      }
      state.selection = index;
      ShowRow(*list, index);
      return index;
    case LB_GETCURSEL:
      return state.selection < 0 ? LB_ERR : state.selection;
    case LB_GETTEXT: {
      if (!in_range) return LB_ERR;
      const std::string& line = lines[static_cast<std::size_t>(index)];
      if (char* buffer = reinterpret_cast<char*>(lparam)) {
        std::memcpy(buffer, line.c_str(), line.size() + 1);
      }
      return static_cast<LRESULT>(line.size());
    }
    case LB_GETTEXTLEN:
      return in_range ? static_cast<LRESULT>(lines[static_cast<std::size_t>(index)].size())
                      : LB_ERR;
    case LB_GETCOUNT:
      return count;
    case LB_GETTOPINDEX:
      return state.top;
    case LB_SETHORIZONTALEXTENT:
      state.extent = std::max(index, 0);
      ScrollSideways(*list, 0);
      return 0;
    case LB_GETHORIZONTALEXTENT:
      return state.extent;
    case WM_KEYDOWN:
      ListKey(handle, static_cast<UINT>(wparam));
      return 0;
    case WM_CHAR:
      ListLetter(handle, static_cast<char>(wparam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      ListClick(handle, ClickX(lparam), ClickY(lparam), message == WM_LBUTTONDBLCLK);
      return 0;
    default:
      return DefWindowProc(handle, message, wparam, lparam);
  }
}

void RegisterControl(std::string_view name, WNDPROC procedure) {
  WNDCLASS fields{};
  fields.lpfnWndProc = procedure;
  System().classes.push_back({std::string(name), fields, true});
}

}  // namespace

void RegisterControlClasses() {
  RegisterControl(kStaticClass, DefWindowProc);
  RegisterControl(kButtonClass, ButtonProc);
  RegisterControl(kEditClass, EditProc);
  RegisterControl(kListBoxClass, ListBoxProc);
}

ControlKind KindOf(std::string_view class_name, DWORD style) {
  if (SameName(class_name, kStaticClass)) {
    DWORD type = style & SS_TYPEMASK;
    if (type == SS_ICON) return ControlKind::kIcon;
    if (type >= 4 && type <= SS_WHITEFRAME) return ControlKind::kFrame;  // rectangles and frames
    return ControlKind::kText;
  }
  if (SameName(class_name, kButtonClass)) {
    DWORD type = style & BS_TYPEMASK;
    if (type == BS_GROUPBOX) return ControlKind::kGroupBox;
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) return ControlKind::kPushButton;
    return ControlKind::kOther;
  }
  if (SameName(class_name, kEditClass)) return ControlKind::kEdit;
  if (SameName(class_name, kListBoxClass)) return ControlKind::kListBox;
  return ControlKind::kOther;
}

bool IsPushButton(const Window& window) {
  return window.kind == ControlKind::kPushButton;
}

namespace {

// The inside without the horizontal bar, which comes only when the extent is wider.
RECT InsideAcross(const Window& list) {
  RECT inside{0, 0, list.Width(), list.Height()};
  if ((list.style & WS_BORDER) != 0) {
    inside = {1, 1, std::max(list.Width() - 1, 1), std::max(list.Height() - 1, 1)};
  } else if ((list.style & WS_VSCROLL) != 0) {
    inside.right = std::max(inside.right - 1, 0);
  }
  return inside;
}

}  // namespace

bool ListBoxHasHorizontalBar(const Window& list) {
  RECT inside = InsideAcross(list);
  return (list.style & WS_HSCROLL) != 0 && list.list.extent > inside.right - inside.left;
}

// Bars lie on the border of a list that has one, else on its last column and row.
RECT ListBoxInside(const Window& list) {
  RECT inside = InsideAcross(list);
  if ((list.style & WS_BORDER) == 0 && ListBoxHasHorizontalBar(list)) {
    inside.bottom = std::max(inside.bottom - 1, 0);
  }
  return inside;
}

void ScrollListToRow(HWND list, int row) {
  if (Window* window = Find(list)) ShowRow(*window, row);
}

int EditCapacity(const Window& edit) {
  if ((edit.style & ES_AUTOHSCROLL) != 0) return -1;
  return std::max(edit.Width() - 1, 0);
}

}  // namespace internal

void SortAsListed(std::vector<std::string>& lines) {
  // Each line goes after every line it does not sort before, as LB_ADDSTRING puts it.
  if (!std::is_sorted(lines.begin(), lines.end(), internal::SortsBefore)) {
    std::stable_sort(lines.begin(), lines.end(), internal::SortsBefore);
  }
}

BOOL SetListBoxLines(HWND list, std::vector<std::string> lines) {
  internal::Window* window = internal::Find(list);
  if (window == nullptr || window->kind != ControlKind::kListBox) return FALSE;
  if ((window->style & LBS_SORT) != 0) SortAsListed(lines);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  window->list.lines = std::move(lines);
  return TRUE;
}

}  // namespace win
