// Painting on the terminal: the windows, their controls and the open menu, drawn through the
// canvas from the window system's snapshot of the screen.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win/dialog_template.h"
#include "platform/win/display/terminal/terminal_canvas.h"
#include "platform/win/display/terminal/terminal_display.h"
#include "platform/win/text_layout.h"

namespace win {
namespace {

// ---- Controls ----

int Aligned(const RECT& rect, int length, DWORD style) {
  switch (style & SS_TYPEMASK) {
    case SS_CENTER:
      return rect.left + std::max(0, (Width(rect) - length) / 2);
    case SS_RIGHT:
      return rect.left + std::max(0, Width(rect) - length);
    default:
      return rect.left;
  }
}

// `place` is where the lines go: the text's own rectangle, or its part inside the group box
// it lies in.
void DrawText(TerminalCanvas& canvas, const ControlView& control, const RECT& place, attr_t attr) {
  // The mnemonic counts in the whole text; the wrapped lines are pieces of it in order.
  std::size_t searched = 0;
  for (std::size_t row = 0; row < control.lines.size(); ++row) {
    const std::string& line = control.lines[row];
    std::size_t start = control.text.find(line, searched);
    int mnemonic = -1;
    if (start != std::string::npos && control.enabled && control.mnemonic >= 0) {
      int from = static_cast<int>(start);
      if (control.mnemonic >= from && control.mnemonic < from + static_cast<int>(line.size())) {
        mnemonic = control.mnemonic - from;
      }
    }
    if (start != std::string::npos) searched = start + line.size();
    int length = std::min(TextColumns(line), Width(place));
    canvas.Label(Aligned(place, length, control.style), place.top + static_cast<int>(row), line,
                 Width(place), mnemonic, attr);
  }
}

// A frame round the whole inside of the window would only draw a second border just inside
// the window's own, so the window's frame stands for it. A frame one row high (or one column
// wide) is a rule; one that runs from edge to edge of the inside joins the window's frame with
// a tee at each end, as a rule across a form does.
void DrawFrame(TerminalCanvas& canvas, const ControlView& control, const RECT& client) {
  RECT rect = control.rect;
  if (rect.left <= client.left && rect.top <= client.top && rect.right >= client.right &&
      rect.bottom >= client.bottom) {
    return;
  }
  if (Height(rect) == 1) {
    if (rect.left == client.left) --rect.left;
    if (rect.right == client.right) ++rect.right;
  } else if (Width(rect) == 1) {
    if (rect.top == client.top) --rect.top;
    if (rect.bottom == client.bottom) ++rect.bottom;
  }
  switch (control.style & SS_TYPEMASK) {
    case SS_GRAYFRAME:
      canvas.Box(rect, canvas.Attr(Role::kWindow) | A_DIM);
      break;
    case SS_WHITEFRAME:
      canvas.Box(rect, canvas.Attr(Role::kWindow) | A_BOLD);
      break;
    default:
      canvas.Box(rect, canvas.Attr(Role::kWindow));
      break;
  }
}

// Whether the cell (x, y) beside a button is free for one of its marks: inside the window, on
// no other control, and on no line of a frame or a group box.
bool FreeForMark(const WindowView& window, const ControlView& button, const RECT& client, int x,
                 int y) {
  auto inside = [&](const RECT& rect) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
  };
  if (!inside(client)) return false;
  for (const ControlView& other : window.controls) {
    if (other.window == button.window || !inside(other.rect)) continue;
    const RECT& rect = other.rect;
    bool lined = other.kind == ControlKind::kFrame || other.kind == ControlKind::kGroupBox;
    bool on_line = x == rect.left || x == rect.right - 1 || y == rect.top || y == rect.bottom - 1;
    if (!lined || on_line) return false;
  }
  return true;
}

// [ Cancel ] for a button, < OK > for the one Enter presses. A text that leaves no room for the
// marks on the face has them on the cells either side where those are free, and else loses its
// last letters to them: a button always shows its marks, so that it never reads as a label.
// The button Enter presses also has a colour of its own (bold on a terminal without colours);
// the focused one has the colour of the focus (reverse video). In the 3-D look the button casts
// a shadow on the row under it.
void DrawButton(TerminalCanvas& canvas, const WindowView& window, const ControlView& control,
                const RECT& client) {
  RECT face = control.rect;
  face.bottom = face.top + 1;
  int length = TextColumns(control.text);
  if (length + 2 > Width(face) && FreeForMark(window, control, client, face.left - 1, face.top) &&
      FreeForMark(window, control, client, face.right, face.top)) {
    --face.left;
    ++face.right;
  }
  if (control.look == Look::kThreeD && Height(control.rect) >= 2) canvas.Shadow(face);
  attr_t attr = !control.enabled     ? canvas.Attr(Role::kDisabled)
                : control.focused    ? canvas.Attr(Role::kButtonFocus)
                : control.is_default ? canvas.Attr(Role::kButtonDefault)
                                     : canvas.Attr(Role::kButton);
  canvas.Fill(face, attr);
  int room = std::max(Width(face) - 2, 0);
  int x = face.left + 1 + std::max(0, (room - length) / 2);
  canvas.Label(x, face.top, control.text, room, control.enabled ? control.mnemonic : -1, attr);
  canvas.Put(face.left, face.top, control.is_default ? '<' : '[', attr);
  if (Width(face) > 1) canvas.Put(face.right - 1, face.top, control.is_default ? '>' : ']', attr);
}

// The title sits on the top line with a blank either side; a title too long for that loses
// its blanks before any of its letters. A group box whose last row a text inside it needs
// gives that row to the text: its sides run down to it and it has no bottom line.
void DrawGroupBox(TerminalCanvas& canvas, const ControlView& control, bool open_bottom,
                  attr_t attr) {
  canvas.Box(control.rect, attr, open_bottom);
  int room = Width(control.rect) - 2;
  std::string_view title = control.text;
  int mnemonic = control.enabled ? control.mnemonic : -1;
  if (TextColumns(title) > room) {
    std::size_t first = title.find_first_not_of(' ');
    if (first == std::string_view::npos) return;
    std::size_t last = title.find_last_not_of(' ');
    title = title.substr(first, last - first + 1);
    mnemonic = mnemonic >= 0 ? mnemonic - static_cast<int>(first) : -1;
  }
  if (title.empty()) return;
  canvas.Label(control.rect.left + 1, control.rect.top, title, room, mnemonic, attr);
}

// One row of the field, whatever its height; the room still free to type in is drawn as a
// line of underscores, which shows the field also on a terminal without colours and while it
// is empty. A read-only field shows its text alone.
void DrawEdit(TerminalCanvas& canvas, const ControlView& control, Cursor& cursor) {
  RECT field = control.rect;
  field.bottom = field.top + 1;
  attr_t attr = control.enabled ? canvas.Attr(Role::kEdit) : canvas.Attr(Role::kDisabled);
  bool typed_into = control.enabled && (control.style & ES_READONLY) == 0;
  for (int x = field.left; x < field.right; ++x)
    canvas.Put(x, field.top, typed_into ? '_' : ' ', attr);
  canvas.Text(field.left, field.top, control.text, Width(field), attr);
  if (!control.focused) return;
  int start = control.selection_start;
  int end = control.selection_end;
  if (end > start) {
    attr_t selected = canvas.Attr(Role::kSelection);
    canvas.Fill({field.left + start, field.top, field.left + end, field.top + 1}, selected);
    canvas.Text(field.left + start, field.top, ColumnSlice(control.text, start, end - start),
                end - start, selected);
  }
  cursor = {true, field.left + std::min(control.caret, Width(field) - 1), field.top};
}

// A list's border that would stand just inside the window's frame, on the column next to it,
// is left to the frame: the list's top and bottom lines join the frame with tees, and the
// column is the list's own.
void DrawListBox(TerminalCanvas& canvas, const ControlView& control, const RECT& client,
                 attr_t attr) {
  const RECT& rect = control.rect;
  const RECT& inside = control.inside;
  bool border = (control.style & WS_BORDER) != 0;
  attr_t rows = control.enabled ? canvas.Attr(Role::kList) : canvas.Attr(Role::kDisabled);
  if (border) {
    RECT box = rect;
    if (rect.left == client.left) box.left = client.left - 1;
    if (rect.right == client.right) box.right = client.right + 1;
    canvas.Box(box, control.focused ? canvas.Attr(Role::kTitle) : attr);
    if (box.left < rect.left)
      canvas.Fill({rect.left, inside.top, inside.left, inside.bottom}, rows);
    if (box.right > rect.right)
      canvas.Fill({inside.right, inside.top, rect.right, inside.bottom}, rows);
  }
  canvas.Fill(inside, rows);
  for (int row = 0; row < static_cast<int>(control.lines.size()) && row < Height(inside); ++row) {
    attr_t line_attr = rows;
    if (row == control.selected_line) {
      line_attr =
          control.focused ? canvas.Attr(Role::kSelection) | A_BOLD : canvas.Attr(Role::kSelection);
      canvas.Fill({inside.left, inside.top + row, inside.right, inside.top + row + 1}, line_attr);
    }
    canvas.Text(inside.left, inside.top + row, control.lines[static_cast<std::size_t>(row)],
                Width(inside), line_attr);
  }
  // Links are underlined; the current one has the colour of a selection.
  for (const ControlView::Link& link : control.links) {
    const std::string& line = control.lines[static_cast<std::size_t>(link.line)];
    int first = std::max(link.column, 0);
    int last = std::min(link.column + link.columns, Width(inside));
    attr_t attr = link.current ? canvas.Attr(Role::kSelection) | (control.focused ? A_BOLD : 0)
                               : rows | A_UNDERLINE;
    canvas.Text(inside.left + first, inside.top + link.line, ColumnSlice(line, first, last - first),
                last - first, attr);
  }
  // A focused list without a selection shows where Down would start.
  if (control.focused && control.selected_line < 0 && control.links.empty() && !border) {
    canvas.Underline({inside.left, inside.top, inside.right, inside.top + 1}, rows);
  }
  if (control.vertical_bar) {
    int top = border ? rect.top + 1 : rect.top;
    int bottom = border ? rect.bottom - 1 : inside.bottom;
    canvas.ScrollBar(rect.right - 1, top, bottom - top, true, control.first_row, control.row_count,
                     Height(inside), attr);
  }
  if (control.horizontal_bar) {
    int left = border ? rect.left + 1 : rect.left;
    int right = border ? rect.right - 1 : inside.right;
    canvas.ScrollBar(left, rect.bottom - 1, right - left, false, control.horizontal_offset,
                     control.horizontal_extent, Width(inside), attr);
  }
}

// ---- Texts in group boxes ----

bool Inside(const ControlView& text, const ControlView& group) {
  const RECT& place = text.rect;
  const RECT& box = group.rect;
  return place.left >= box.left && place.right <= box.right && place.top > box.top &&
         place.top < box.bottom;
}

// The group box a text lies in, if any.
const ControlView* GroupOf(const ControlView& text, const WindowView& window) {
  for (const ControlView& group : window.controls) {
    if (group.kind == ControlKind::kGroupBox && Inside(text, group)) return &group;
  }
  return nullptr;
}

// A text inside a group box keeps off the box's sides, where its lines fit between them: one
// cell of the box's edge would otherwise cover its first or last letter.
RECT TextPlace(const ControlView& text, const WindowView& window) {
  const ControlView* group = GroupOf(text, window);
  if (group == nullptr) return text.rect;
  RECT place = text.rect;
  place.left = std::max(place.left, group->rect.left + 1);
  place.right = std::min(place.right, group->rect.right - 1);
  for (const std::string& line : text.lines) {
    if (TextColumns(line) > Width(place)) return text.rect;
  }
  return place;
}

// Whether a text inside the group box has a line on its bottom row.
bool TextOnBottomRow(const ControlView& group, const WindowView& window) {
  return std::ranges::any_of(window.controls, [&](const ControlView& text) {
    return text.kind == ControlKind::kText && GroupOf(text, window) == &group &&
           text.rect.top + static_cast<int>(text.lines.size()) >= group.rect.bottom;
  });
}

// ---- Windows and the menu ----

void DrawCaption(TerminalCanvas& canvas, const WindowView& window, attr_t frame) {
  const RECT& rect = window.rect;
  attr_t title = window.active ? canvas.Attr(Role::kTitle) : canvas.Attr(Role::kTitleInactive);
  canvas.Fill({rect.left + 1, rect.top, rect.right - 1, rect.top + 1}, title);
  if (window.system_menu) canvas.Put(rect.left, rect.top, '=', title);
  if (window.minimize_box) canvas.Put(rect.right - 1, rect.top, ACS_DARROW, title);
  if (!window.system_menu) canvas.Put(rect.left, rect.top, ACS_ULCORNER, frame);
  if (!window.minimize_box) canvas.Put(rect.right - 1, rect.top, ACS_URCORNER, frame);
  if (window.caption.empty()) return;
  std::string caption = " " + window.caption + " ";
  int room = Width(rect) - 2;
  int length = std::min(TextColumns(caption), room);
  canvas.Text(rect.left + 1 + std::max(0, (room - length) / 2), rect.top, caption, room, title);
}

// The title under the icon of a minimised window.
void DrawMinimised(TerminalCanvas& canvas, const WindowView& window,
                   const std::vector<std::string>* icon) {
  const RECT& rect = window.rect;
  int width = icon != nullptr && !icon->empty() ? static_cast<int>(icon->front().size()) : 0;
  if (icon != nullptr) {
    canvas.Icon(*icon, rect.left + (Width(rect) - width) / 2, rect.top, width, Height(rect) - 1,
                canvas.Attr(Role::kDesktop));
  }
  int length = std::min(TextColumns(window.caption), Width(rect));
  canvas.Text(rect.left + (Width(rect) - length) / 2, rect.bottom - 1, window.caption, Width(rect),
              window.active ? canvas.Attr(Role::kTitle) : canvas.Attr(Role::kDesktop));
}

void DrawMenu(TerminalCanvas& canvas, const MenuView& menu) {
  canvas.ForgetLines();
  const RECT& rect = menu.rect;
  canvas.Fill(rect, canvas.Attr(Role::kWindow));
  canvas.Box(rect, canvas.Attr(Role::kWindow));
  for (int row = 0; row < static_cast<int>(menu.lines.size()); ++row) {
    const MenuLineView& line = menu.lines[static_cast<std::size_t>(row)];
    int y = rect.top + 1 + row;
    if (line.separator) {
      canvas.Box({rect.left + 1, y, rect.right - 1, y + 1}, canvas.Attr(Role::kWindow));
      canvas.Put(rect.left, y, ACS_LTEE, canvas.Attr(Role::kWindow));
      canvas.Put(rect.right - 1, y, ACS_RTEE, canvas.Attr(Role::kWindow));
      continue;
    }
    attr_t attr = row == menu.highlighted ? canvas.Attr(Role::kSelection)
                  : line.grayed           ? canvas.Attr(Role::kDisabled)
                                          : canvas.Attr(Role::kWindow);
    canvas.Fill({rect.left + 1, y, rect.right - 1, y + 1}, attr);
    int room = Width(rect) - 4;
    canvas.Label(rect.left + 2, y, line.text, room, line.grayed ? -1 : line.mnemonic, attr);
    int accelerator = TextColumns(line.accelerator);
    canvas.Text(rect.right - 2 - accelerator, y, line.accelerator, accelerator, attr);
  }
}

}  // namespace

void TerminalDisplay::DrawWindow(TerminalCanvas& canvas, const WindowView& window, bool tracked,
                                 Cursor& cursor) const {
  const RECT& rect = window.rect;
  canvas.ForgetLines();
  Role body = BrushRole(window.brush, Role::kWindow);
  attr_t frame = tracked ? canvas.Attr(Role::kTitle) : canvas.Attr(body);
  if (window.look == Look::kThreeD) canvas.Shadow(rect);
  canvas.Fill(rect, canvas.Attr(body));
  canvas.Box(rect, frame);
  DrawCaption(canvas, window, frame);
  // A frame is a line at the very edge of its place, which in cells takes a whole row or
  // column; drawn first, it lies under the texts and group boxes that share that row, as
  // it would under their letters on a finer screen.
  RECT client = {rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
  for (const ControlView& control : window.controls) {
    if (control.kind == ControlKind::kFrame) DrawFrame(canvas, control, client);
  }
  for (const ControlView& control : window.controls) {
    attr_t attr = control.enabled ? canvas.Attr(BrushRole(control.brush, body))
                                  : canvas.Attr(Role::kDisabled);
    switch (control.kind) {
      case ControlKind::kText:
        DrawText(canvas, control, TextPlace(control, window), attr);
        break;
      case ControlKind::kFrame:
        break;
      case ControlKind::kIcon:
        if (const std::vector<std::string>* icon = FindIcon(control.text)) {
          canvas.Icon(*icon, control.rect.left, control.rect.top, Width(control.rect),
                      Height(control.rect), attr);
        }
        break;
      case ControlKind::kPushButton:
        DrawButton(canvas, window, control, client);
        break;
      case ControlKind::kGroupBox:
        DrawGroupBox(canvas, control, TextOnBottomRow(control, window), attr);
        break;
      case ControlKind::kEdit:
        DrawEdit(canvas, control, cursor);
        break;
      case ControlKind::kListBox:
        DrawListBox(canvas, control, client, attr);
        break;
      case ControlKind::kOther:
        break;
    }
  }
}

void TerminalDisplay::Paint(const ScreenView& screen) {
  TerminalCanvas& canvas = *canvas_;
  canvas.Begin();
  Cursor cursor;
  for (const WindowView& window : screen.windows) {
    if (window.minimised) {
      DrawMinimised(canvas, window, FindIcon(window.icon));
    } else {
      DrawWindow(canvas, window, screen.tracking == window.window, cursor);
    }
  }
  if (screen.menu) {
    DrawMenu(canvas, *screen.menu);
    cursor.shown = false;
  }
  if (!screen.note.empty()) {
    RECT row = {0, screen.height - 1, screen.width, screen.height};
    canvas.Fill(row, canvas.Attr(Role::kTitle));
    canvas.Text(0, row.top, screen.note, screen.width, canvas.Attr(Role::kTitle));
  }
  canvas.Finish(cursor);
}

}  // namespace win
