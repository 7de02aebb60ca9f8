// Painting: the snapshot of the screen that the display draws, with every window and control
// laid out in cells, and the colours the dialogs choose through WM_CTLCOLOR.

#include <algorithm>

#include "platform/win/text_layout.h"
#include "platform/win/window_system.h"

namespace win::internal {
namespace {

// Only the left and top of `by` are used, so `rect` moves without changing size: {1, 1, 19, 5} by
// {10, 4, 30, 10} gives {11, 5, 29, 9}.
RECT Offset(const RECT& rect, const RECT& by) {
  return {rect.left + by.left, rect.top + by.top, rect.right + by.left, rect.bottom + by.top};
}

WORD ColourTypeOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::kEdit:
      return CTLCOLOR_EDIT;
    case ControlKind::kListBox:
      return CTLCOLOR_LISTBOX;
    case ControlKind::kPushButton:
    case ControlKind::kGroupBox:
      return CTLCOLOR_BTN;
    default:
      return CTLCOLOR_STATIC;
  }
}

std::string IconName(const std::string& class_name) {
  const ClassRecord* record = FindClassRecord(class_name);
  const auto& names = System().icon_names;
  // An unregistered class gets an index one past the end, and a handle below kFirstIcon wraps to a
  // huge one, so the single bounds check below turns both into an empty name.
  std::size_t index = record == nullptr ? names.size() : record->fields.hIcon - kFirstIcon;
  return index < names.size() ? names[index] : std::string();
}

// SendMessage runs the parent's window procedure in the middle of painting, so a caller must not
// rely on a Window pointer it held before this call.
HBRUSH AskColour(HWND parent, HWND control, WORD type) {
  return static_cast<HBRUSH>(SendMessage(parent, WM_CTLCOLOR, kPaintDc, MAKELPARAM(control, type)));
}

// The push button that Enter would press: the one with the focus, else the default one.
HWND DefaultButton(const Window& top) {
  const Window* focus = Find(top.focus);
  // A disabled button with the focus does not count, and the search falls through to the button
  // styled as default.
  if (focus != nullptr && IsPushButton(*focus) && focus->enabled) return focus->handle;
  for (HWND child : top.children) {
    const Window* control = Find(child);
    if (IsPushButton(*control) && (control->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      return child;
    }
  }
  return kNoWindow;
}

void DescribeList(const Window& list, ControlView& view) {
  const ListBoxState& state = list.list;
  RECT inside = ListBoxInside(list);
  int width = inside.right - inside.left;
  int rows = inside.bottom - inside.top;
  view.inside = Offset(inside, view.rect);
  view.vertical_bar = (list.style & WS_VSCROLL) != 0;
  view.horizontal_bar = ListBoxHasHorizontalBar(list);
  view.first_row = state.top;
  view.row_count = static_cast<int>(state.lines.size());
  view.horizontal_offset = state.offset;
  view.horizontal_extent = state.extent;
  // Stops at the end of the box or of the list, whichever comes first. The selected line is
  // recorded only when the selection is among the rows in view.
  for (int row = state.top; row < state.top + rows && row < view.row_count; ++row) {
    // Tabs become spaces before the slice is cut, because the horizontal offset counts columns,
    // not bytes.
    std::string shown = ScreenText(ExpandTabs(state.lines[static_cast<std::size_t>(row)]));
    view.lines.push_back(ColumnSlice(shown, state.offset, width));
    if (row == state.selection) view.selected_line = row - state.top;
  }
  for (int index = 0; index < static_cast<int>(state.links.size()); ++index) {
    const TextLink& link = state.links[static_cast<std::size_t>(index)];
    int line = link.row - state.top;
    int column = link.column - state.offset;
    // A link partly scrolled off to the left is kept with a negative column. With offset 10, a
    // link at column 8 that is 5 wide starts at -2 and still shows 3 columns; one 2 wide ends at 0
    // and is dropped.
    if (line < 0 || line >= rows || column + link.columns <= 0 || column >= width) continue;
    view.links.push_back({line, column, link.columns, index == state.link});
  }
}

// The caret, the selection and the scrolling are kept in bytes of the text; the view has them
// in columns of what the field shows.
void DescribeEdit(const Window& edit, ControlView& view) {
  const EditState& state = edit.edit;
  int width = edit.Width();
  std::string_view text = edit.text;
  // The stored scroll may lie beyond a text that has since become shorter. Limiting it here keeps
  // substr from throwing and keeps the lower bound of the clamp below from exceeding the upper.
  std::size_t scroll = std::min(static_cast<std::size_t>(state.scroll), text.size());
  std::string_view shown_part = text.substr(scroll);
  view.text = ScreenText(shown_part.substr(0, BytesInColumns(shown_part, width)));
  // Positions left of the scroll give column 0 and those past the right edge give the width. In
  // plain ASCII with scroll 4, position 10 is column 6.
  auto column = [&](int position) {
    std::size_t end =
        std::clamp(static_cast<std::size_t>(std::max(position, 0)), scroll, text.size());
    return std::min(TextColumns(text.substr(scroll, end - scroll)), width);
  };
  view.caret = column(state.caret);
  // The anchor may lie on either side of the caret, so the two are put in order; equal positions
  // give an empty selection.
  view.selection_start = column(std::min(state.anchor, state.caret));
  view.selection_end = column(std::max(state.anchor, state.caret));
}

// A text and its mnemonic as the screen shows them.
ShownText OnScreen(const ShownText& shown) {
  ShownText screen{ScreenText(shown.text), -1};
  if (shown.mnemonic >= 0) {
    // ScreenText may change the byte length of what precedes the mnemonic, so the new index is the
    // length of the converted prefix, not the old index.
    screen.mnemonic = static_cast<int>(
        ScreenText(std::string_view(shown.text).substr(0, static_cast<std::size_t>(shown.mnemonic)))
            .size());
  }
  return screen;
}

ControlView DescribeControl(const Window& control, const Window& top, bool top_has_input,
                            HWND default_button) {
  ControlView view;
  view.window = control.handle;
  view.id = control.id;
  view.kind = control.kind;
  view.style = control.style;
  view.rect = ScreenRectOfClient(control);
  view.enabled = control.enabled;
  view.focused = top_has_input && top.focus == control.handle;
  view.is_default = control.handle == default_button;
  view.font = control.font;
  view.look = control.look;
  switch (control.kind) {
    case ControlKind::kText: {
      // With SS_NOPREFIX an ampersand is ordinary text and there is no mnemonic; message boxes
      // show their text this way.
      ShownText shown = (control.style & SS_NOPREFIX) != 0 ? ShownText{control.text, -1}
                                                           : StripMnemonic(control.text);
      ShownText screen = OnScreen(shown);
      view.text = screen.text;
      view.mnemonic = screen.mnemonic;
      view.lines = WrapText(shown.text, control.Width());
      // Lines that do not fit the control's height are cut off at the bottom.
      if (view.lines.size() > static_cast<std::size_t>(control.Height())) {
        view.lines.resize(static_cast<std::size_t>(control.Height()));
      }
      break;
    }
    case ControlKind::kPushButton:
    case ControlKind::kGroupBox: {
      ShownText shown = OnScreen(StripMnemonic(control.text));
      view.text = shown.text;
      view.mnemonic = shown.mnemonic;
      break;
    }
    case ControlKind::kListBox:
      DescribeList(control, view);
      break;
    case ControlKind::kEdit:
      DescribeEdit(control, view);
      break;
    default:
      view.text = control.text;
      break;
  }
  return view;
}

void DescribeWindow(HWND handle, HWND input, ScreenView& screen) {
  Window* window = Find(handle);
  if (window == nullptr || !window->visible) return;
  WindowView view;
  view.window = handle;
  view.style = window->style;
  view.rect = WindowRect(*window);
  view.caption = ScreenText(window->text);
  view.icon = IconName(window->class_name);
  view.active = handle == input;
  view.enabled = window->enabled;
  view.minimised = window->minimised;
  view.system_menu = (window->style & WS_SYSMENU) != 0;
  view.minimize_box = (window->style & WS_MINIMIZEBOX) != 0;
  view.system_modal = window->is_dialog && (window->style & DS_SYSMODAL) != 0;
  view.look = window->look;
  // The handler may change or destroy windows, so `window` is not used after this; the loop below
  // looks up both the control and its top window again by handle for each child.
  if (window->is_dialog) view.brush = AskColour(handle, handle, CTLCOLOR_DLG);
  if (!view.minimised) {
    for (HWND child : Descendants(handle)) {
      if (!IsWindowVisible(child)) continue;
      Window* control = Find(child);
      Window* top = Find(handle);
      if (control == nullptr || top == nullptr) continue;
      ControlView control_view = DescribeControl(*control, *top, view.active, DefaultButton(*top));
      control_view.brush = AskColour(control->parent, child, ColourTypeOf(control->kind));
      view.controls.push_back(std::move(control_view));
    }
  }
  screen.windows.push_back(std::move(view));
}

// The caller must have checked that the menu's window still exists, as Paint does.
MenuView DescribeMenu(const OpenMenu& open) {
  MenuView view;
  const Window* window = Find(open.window);
  view.window = open.window;
  view.rect = MenuRect(*window);
  view.highlighted = open.highlighted;
  for (const MenuItem& item : window->system_menu) {
    MenuLineView line;
    line.separator = (item.flags & MF_SEPARATOR) != 0;
    line.grayed = ItemGrayed(*window, item);
    std::string_view text = item.text;
    std::size_t tab = text.find('\t');
    // The part before the tab is the label and the part after it the accelerator: "&Close\tAlt+F4"
    // is split into "&Close" and "Alt+F4". Without a tab, substr takes the whole text and no
    // accelerator is set.
    ShownText shown = OnScreen(StripMnemonic(text.substr(0, tab)));
    line.text = shown.text;
    line.mnemonic = shown.mnemonic;
    if (tab != std::string_view::npos) line.accelerator = ScreenText(text.substr(tab + 1));
    view.lines.push_back(std::move(line));
  }
  return view;
}

}  // namespace

void Paint() {
  State& state = System();
  // Comes before the dirty test, so windows are fitted to the screen even when nothing else has
  // asked for a repaint.
  FitWindowsToScreen();
  if (!state.dirty) return;
  ScreenView screen;
  ScreenSize size = CurrentDisplay().Screen();
  screen.width = size.width;
  screen.height = size.height;
  HWND input = InputWindow();
  // A copy, because WM_CTLCOLOR handlers run during the loop and could change the stacking order.
  // Windows are added from the bottom up, the topmost last.
  const std::vector<HWND> order = state.z_order;
  for (HWND handle : order) DescribeWindow(handle, input, screen);
  if (state.menu && Find(state.menu->window) != nullptr) screen.menu = DescribeMenu(*state.menu);
  if (state.tracking) screen.tracking = state.tracking->window;
  screen.note = SizeNote();
  // Cleared only after the snapshot is complete, so a handler that marks the screen dirty while it
  // is asked for a colour does not cause repaint after repaint.
  state.dirty = false;
  // RunLoop measures its pause between paints during posted work from this time; a call that
  // returned early for a clean screen leaves it alone.
  state.painted = std::chrono::steady_clock::now();
  CurrentDisplay().Paint(screen);
}

}  // namespace win::internal

namespace win {

// Draws nothing itself; the change appears at the next Paint, from the message loop or DrawNow.
void InvalidateScreen() {
  internal::MarkDirty();
}

// For code that cannot wait for the message loop to come round; it still draws only when the
// screen is dirty.
void DrawNow() {
  internal::Paint();
}

}  // namespace win
