// The control classes: static texts, frames and icons, push buttons and group boxes, edit
// fields and list boxes. Each keeps its state in its window record and answers its messages
// in its window procedure; clicks and keys reach them as WM_LBUTTONDOWN, WM_LBUTTONDBLCLK
// (lParam: the cell inside the control), WM_KEYDOWN and WM_CHAR.

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/win/text_layout.h"
#include "platform/win/window_system.h"

namespace win {
namespace internal {
namespace {

// The cast to a signed 16-bit value keeps cells left of the control negative: a low word of 0xFFFF
// reads as -1, not 65535. ClickY does the same with the high word.
int ClickX(LPARAM lparam) {
  return static_cast<std::int16_t>(LOWORD(lparam));
}
int ClickY(LPARAM lparam) {
  return static_cast<std::int16_t>(HIWORD(lparam));
}

// Packs the notice into WM_COMMAND: the id, cut to 16 bits (-1 arrives as 0xFFFF), in wparam, the
// control and the code in lparam. The parent's handler runs inside this call and may destroy the
// control, so callers make it their last step and do not touch the record afterwards.
void Notify(HWND control, WORD code) {
  Window* window = Find(control);
  if (window == nullptr) return;
  SendMessage(window->parent, WM_COMMAND, static_cast<WPARAM>(static_cast<WORD>(window->id)),
              MAKELPARAM(control, code));
}

// ---- Push buttons and group boxes ----

void ClickButton(HWND button) {
  // The focus moves before the notice, so the parent handles the click with the focus change
  // already requested.
  SetFocus(button);
  Notify(button, BN_CLICKED);
}

LRESULT ButtonProc(HWND button, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* window = Find(button);
  // Group boxes and other kinds of button skip this and get the default handling. The second click
  // of a fast pair arrives as WM_LBUTTONDBLCLK and must press too, or quick clicking would lose
  // presses.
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

// The caret, the selection and the scrolling are byte positions in the text, always at the
// start of a character; the field's width and its capacity count columns of the screen.
void ShowCaret(Window& edit) {
  int width = std::max(edit.Width(), 1);
  EditState& state = edit.edit;
  std::string_view text = edit.text;
  if (state.caret < state.scroll) state.scroll = state.caret;
  auto shown_to_caret = [&] {
    return TextColumns(text.substr(static_cast<std::size_t>(state.scroll),
                                   static_cast<std::size_t>(state.caret - state.scroll)));
  };
  while (state.scroll < state.caret && shown_to_caret() >= width) {
    state.scroll += static_cast<int>(CharacterBytes(text, static_cast<std::size_t>(state.scroll)));
  }
}

// Relies on anchor and caret both lying within 0 and the text length. Without a selection they are
// equal and nothing is erased.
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

// Whether the bytes typed up to `at` end in the first bytes of a character still to come: the
// bytes of a UTF-8 character arrive one WM_CHAR each, lead byte first. `start` is set to where
// the character holding the last byte begins.
bool CharacterToCome(std::string_view text, std::size_t at, std::size_t* start) {
  std::size_t lead = at - 1;
  while (lead > 0 && at - lead < 4 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) {
    --lead;
  }
  if (static_cast<unsigned char>(text[lead]) < 0xC0) lead = at - 1;
  *start = lead;
  std::mbstate_t state{};
  wchar_t wide = 0;
  return std::mbrtowc(&wide, text.data() + lead, at - lead, &state) == static_cast<std::size_t>(-2);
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
  DeleteSelection(edit);
  auto caret = static_cast<std::size_t>(edit.edit.caret);
  edit.text.insert(caret, 1, character);
  edit.edit.anchor = ++edit.edit.caret;
  // Once all its bytes have come, a character that leaves the field fuller than it may be is
  // taken out again, all its bytes.
  // Until then the field does not scroll either, for the columns of what is shown meanwhile.
  std::size_t start = caret;
  if (CharacterToCome(edit.text, caret + 1, &start)) return;
  int capacity = EditCapacity(edit);
  if (capacity >= 0 && TextColumns(edit.text) > capacity) {
    edit.text.erase(start, caret + 1 - start);
    edit.edit.anchor = edit.edit.caret = static_cast<int>(start);
    MessageBeep(0);
  }
  ShowCaret(edit);
}

void EditKey(Window& edit, UINT key) {
  EditState& state = edit.edit;
  std::string_view text = edit.text;
  int length = static_cast<int>(text.size());
  int low = std::min(state.anchor, state.caret);
  int high = std::max(state.anchor, state.caret);
  auto caret = static_cast<std::size_t>(state.caret);
  int previous = static_cast<int>(PreviousCharacter(text, caret));
  int next = std::min(static_cast<int>(caret + CharacterBytes(text, caret)), length);
  switch (key) {
    case VK_LEFT:
      state.caret = HasSelection(edit) ? low : previous;
      break;
    case VK_RIGHT:
      state.caret = HasSelection(edit) ? high : next;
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
        if (key == VK_BACK && state.caret > 0) state.anchor = previous;
        if (key == VK_DELETE && state.caret < length) state.anchor = next;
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
      return 0;
    case WM_KEYDOWN:
      EditKey(*edit, static_cast<UINT>(wparam));
      ShowCaret(*edit);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetFocus(handle);
      state.anchor = state.caret =
          state.scroll +
          static_cast<int>(BytesInColumns(
              std::string_view(edit->text)
                  .substr(static_cast<std::size_t>(std::clamp(state.scroll, 0, length))),
              std::max(ClickX(lparam), 0)));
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
  // At least one row, so that paging and ShowRow work with a positive height even in a list too
  // small to show any.
  return std::max(inside.bottom - inside.top, 1);
}

// Moves the top row just enough to show `row`: with 10 rows visible from 0, row 12 makes the top
// 3. The final clamp leaves no blank rows below the last line while there are enough lines to fill
// the list. Passing the current top therefore only brings it back into range.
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
  // An extent of 40 in a list 18 wide allows offsets from 0 to 22. Passing 0 columns just pulls an
  // offset that is now too large back into range.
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
  // Callers may pass rows beyond either end. Up on the first row clamps back to it, counts as no
  // change and sends no notice.
  row = std::clamp(row, 0, count - 1);
  bool changed = row != list->list.selection;
  list->list.selection = row;
  ShowRow(*list, row);
  if (changed && Notifies(*list)) Notify(handle, LBN_SELCHANGE);
}

// ---- Lists of links ----

bool HasLinks(const Window& list) {
  return (list.style & LBS_LINKS) != 0;
}

bool InSight(const Window& list, int link) {
  int row = list.list.links[static_cast<std::size_t>(link)].row;
  return row >= list.list.top && row < list.list.top + VisibleRows(list);
}

// Scrolls to `top`. A current link that leaves the sight gives way to the first link in sight
// (the last, scrolling up), or to none, so that Enter never opens a link the user cannot see.
void ScrollLinksTo(Window& list, int top) {
  ListBoxState& state = list.list;
  int rows = VisibleRows(list);
  int count = static_cast<int>(state.lines.size());
  bool down = top >= state.top;
  state.top = std::clamp(top, 0, std::max(count - rows, 0));
  if (state.link < 0 || InSight(list, state.link)) return;
  state.link = -1;
  int links = static_cast<int>(state.links.size());
  for (int step = 0; step < links; ++step) {
    int index = down ? step : links - 1 - step;
    if (InSight(list, index)) {
      state.link = index;
      return;
    }
  }
}

void MakeCurrent(Window& list, int link) {
  list.list.link = link;
  if (link >= 0) ShowRow(list, list.list.links[static_cast<std::size_t>(link)].row);
}

// The link after (before) the current one; from none, the first one from the top of the sight
// down (the last one from its bottom up). -1 when there is none.
int NeighbourLink(const Window& list, bool forward) {
  const ListBoxState& state = list.list;
  int count = static_cast<int>(state.links.size());
  if (state.link >= 0) {
    int next = state.link + (forward ? 1 : -1);
    return next >= 0 && next < count ? next : -1;
  }
  int bottom = state.top + VisibleRows(list);
  for (int step = 0; step < count; ++step) {
    int index = forward ? step : count - 1 - step;
    int row = state.links[static_cast<std::size_t>(index)].row;
    if (forward ? row >= state.top : row < bottom) return index;
  }
  return -1;
}

void LinksKey(HWND handle, UINT key) {
  Window* list = Find(handle);
  ListBoxState& state = list->list;
  int count = static_cast<int>(state.links.size());
  int rows = VisibleRows(*list);
  bool back = GetKeyState(VK_SHIFT) < 0;
  switch (key) {
    case VK_TAB:
      if (count == 0) return;
      if (state.link < 0) {
        MakeCurrent(*list, std::max(NeighbourLink(*list, !back), 0));
      } else {
        MakeCurrent(*list, (state.link + (back ? count - 1 : 1)) % count);
      }
      return;
    case VK_RIGHT:
    case VK_LEFT:
      if (GetKeyState(VK_MENU) < 0) {
        if (key == VK_LEFT) Notify(handle, LBN_BACK);
        return;
      }
      if (int next = NeighbourLink(*list, key == VK_RIGHT); next >= 0) MakeCurrent(*list, next);
      return;
    case VK_DOWN:
    case VK_UP: {
      // The next link when it is in sight or on the row that comes into sight next; else the
      // text scrolls a row, so that nothing between two links goes unread.
      bool down = key == VK_DOWN;
      int next = NeighbourLink(*list, down);
      int row = next >= 0 ? state.links[static_cast<std::size_t>(next)].row : 0;
      if (next >= 0 && (down ? row <= state.top + rows : row >= state.top - 1)) {
        MakeCurrent(*list, next);
      } else {
        ScrollLinksTo(*list, state.top + (down ? 1 : -1));
      }
      return;
    }
    case VK_NEXT:
      ScrollLinksTo(*list, state.top + rows - 1);
      return;
    case VK_PRIOR:
      ScrollLinksTo(*list, state.top - rows + 1);
      return;
    case VK_HOME:
      ScrollLinksTo(*list, 0);
      if (count > 0 && InSight(*list, 0)) MakeCurrent(*list, 0);
      return;
    case VK_END:
      ScrollLinksTo(*list, static_cast<int>(state.lines.size()));
      if (count > 0 && InSight(*list, count - 1)) MakeCurrent(*list, count - 1);
      return;
    case VK_BACK:
      Notify(handle, LBN_BACK);
      return;
    default:
      return;
  }
}

// A click on a row takes the link under it, else the row's first link.
void LinksClick(HWND handle, int row, int column, bool double_click) {
  Window* list = Find(handle);
  const auto& links = list->list.links;
  int chosen = -1;
  for (int index = 0; index < static_cast<int>(links.size()); ++index) {
    const TextLink& link = links[static_cast<std::size_t>(index)];
    if (link.row != row) continue;
    if (chosen < 0) chosen = index;
    if (column >= link.column && column < link.column + link.columns) chosen = index;
  }
  if (chosen < 0) return;
  MakeCurrent(*list, chosen);
  if (double_click && Notifies(*list)) Notify(handle, LBN_DBLCLK);
}

void ListKey(HWND handle, UINT key) {
  Window* list = Find(handle);
  if (HasLinks(*list)) {
    LinksKey(handle, key);
    return;
  }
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
    // Starts below the selection, wraps round and tries the selected row last. With no selection
    // (-1) the first row tried is 0. An empty list does not enter the loop, so the remainder by
    // zero is not reached.
    int row = (list->list.selection + step + count) % count;
    const std::string& line = lines[static_cast<std::size_t>(row)];
    // The length of 1 matters: `letter` is a single character without a terminator.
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
  if (HasLinks(*list)) {
    LinksClick(handle, row, list->list.offset + x - inside.left, double_click);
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
      state.links.clear();
      state.link = -1;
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
      if (!HasLinks(*list)) ListLetter(handle, static_cast<char>(wparam));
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

// Static controls answer no message of their own, so they get DefWindowProc directly.
void RegisterControlClasses() {
  RegisterControl(kStaticClass, DefWindowProc);
  RegisterControl(kButtonClass, ButtonProc);
  RegisterControl(kEditClass, EditProc);
  RegisterControl(kListBoxClass, ListBoxProc);
}

ControlKind KindOf(std::string_view class_name, DWORD style) {
  if (SameName(class_name, kStaticClass)) {
    // The mask drops flags such as SS_NOPREFIX: 0x0081 becomes 1, a centred text.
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
    // A border costs one cell on each side: a list of 20 by 8 has its inside from 1,1 to 19,7.
    // Without one, only a vertical bar takes space, the last column.
    inside = {1, 1, std::max(list.Width() - 1, 1), std::max(list.Height() - 1, 1)};
  } else if ((list.style & WS_VSCROLL) != 0) {
    inside.right = std::max(inside.right - 1, 0);
  }
  return inside;
}

}  // namespace

// Measures with InsideAcross because ListBoxInside calls this function itself. An extent equal to
// the width needs no bar.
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

// One cell is kept for the caret after the last character: a field 10 wide takes 9. With
// ES_AUTOHSCROLL the text may scroll, and -1 tells TypeCharacter that there is no limit.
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

BOOL SetListLinks(HWND list, std::vector<TextLink> links, int top) {
  internal::Window* window = internal::Find(list);
  if (window == nullptr || window->kind != ControlKind::kListBox) return FALSE;
  window->list.links = std::move(links);
  window->list.link = -1;
  internal::ScrollLinksTo(*window, top);
  internal::MarkDirty();
  return TRUE;
}

BOOL SetCurrentLink(HWND list, int index) {
  internal::Window* window = internal::Find(list);
  if (window == nullptr || index < -1 || index >= static_cast<int>(window->list.links.size())) {
    return FALSE;
  }
  internal::MakeCurrent(*window, index);
  internal::MarkDirty();
  return TRUE;
}

int GetCurrentLink(HWND list, TextLink* link) {
  internal::Window* window = internal::Find(list);
  if (window == nullptr) return -1;
  int current = window->list.link;
  if (link != nullptr && current >= 0)
    *link = window->list.links[static_cast<std::size_t>(current)];
  return current;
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
