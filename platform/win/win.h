#pragma once

// Our own small window system: the calls, messages and constants the program uses, with the
// names and values of the platform it was written for. Windows are drawn and input is read
// through a display (platform/win/display/display.h): the terminal, or the scripted display
// that tests drive.
//
// Geometry is in cells of the display: one cell is 4 horizontal and 8 vertical dialog units.
// A top-level window's rectangle is its client area plus a one-cell frame all round, with
// the caption on the top row of the frame; screen metrics, window rectangles and a list's
// horizontal extent are all in cells.

#include <cstdint>
#include <string>
#include <vector>

namespace win {

using BOOL = int;
using UINT = unsigned int;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using ATOM = WORD;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Window handles are small numbers, so a control's handle fits the low word of lParam. The
// other handles are small numbers too.
using HWND = std::uint16_t;
using HANDLE = std::uint16_t;
using HINSTANCE = HANDLE;
using HICON = HANDLE;
using HCURSOR = HANDLE;
using HGDIOBJ = HANDLE;
using HBRUSH = HANDLE;
using HFONT = HANDLE;
using HDC = HANDLE;
using HMENU = HANDLE;

constexpr HWND kNoWindow = 0;
// The program's own instance, as the platform hands it to the program at start.
constexpr HINSTANCE kProgramInstance = 1;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

constexpr WORD LOWORD(LPARAM value) {
  return static_cast<WORD>(value & 0xFFFF);
}
constexpr WORD HIWORD(LPARAM value) {
  return static_cast<WORD>((value >> 16) & 0xFFFF);
}
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
  return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
// A dialog procedure returns TRUE for a message it handled (for WM_CTLCOLOR: a brush, or 0).
using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

struct RECT {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// ---- Messages ----

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_CTLCOLOR = 0x0019;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_USER = 0x0400;

// WM_SIZE wParam.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;

// WM_SYSCOMMAND wParam, compared exactly.
constexpr UINT SC_SIZE = 0xF000;
constexpr UINT SC_MOVE = 0xF010;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;

// WM_CTLCOLOR: lParam's low word is the control, its high word one of these.
constexpr WORD CTLCOLOR_MSGBOX = 0;
constexpr WORD CTLCOLOR_EDIT = 1;
constexpr WORD CTLCOLOR_LISTBOX = 2;
constexpr WORD CTLCOLOR_BTN = 3;
constexpr WORD CTLCOLOR_DLG = 4;
constexpr WORD CTLCOLOR_STATIC = 6;

// Virtual keys, as WM_KEYDOWN carries them to a control.
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_F4 = 0x73;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_MENU = 0x12;  // Alt

// Whether a key was held with the key being delivered now: the high bit set when it was (only
// VK_SHIFT and VK_MENU are known).
short GetKeyState(int virtual_key);

// ---- Controls ----

// Notifications, in the high word of WM_COMMAND's lParam.
constexpr WORD BN_CLICKED = 0;
constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD LBN_DBLCLK = 2;
// A list of links (LBS_LINKS): the user asked to go back (Backspace, Alt+Left).
constexpr WORD LBN_BACK = 0x0101;

// Edit fields. EM_SETSEL: wParam the first character, lParam the end (-1: the end of the
// text); EM_GETSEL answers MAKELPARAM(start, end).
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;

// List boxes.
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_GETHORIZONTALEXTENT = 0x0193;
constexpr UINT LB_SETHORIZONTALEXTENT = 0x0194;
constexpr LRESULT LB_ERR = -1;
// Replaces every line of the list box with `lines` in one step, with the rows LB_RESETCONTENT
// and one LB_ADDSTRING per line would give: a sorted list (LBS_SORT) orders them as that would,
// equal lines in their given order, but in n log n, where adding them one at a time moves the
// rows below each one. FALSE for a window that is not a list box.
BOOL SetListBoxLines(HWND list, std::vector<std::string> lines);
// Orders lines as a sorted list box orders them; lines already in that order cost one look each.
void SortAsListed(std::vector<std::string>& lines);

// A list box of the style LBS_LINKS shows a text that scrolls, and its cursor stops only on the
// text's links: Tab and Shift+Tab, Right and Left go to the next and the previous link, Down and
// Up to the next link below or above where one is in sight, else they scroll a row. A double
// click on a link notifies LBN_DBLCLK, Backspace and Alt+Left LBN_BACK. Its rows are its lines.
struct TextLink {
  int row = 0;
  int column = 0;   // where it begins on its row, in columns
  int columns = 0;  // how wide it is
  DWORD data = 0;   // the caller's
};
// Replaces the list's links; none is current, and the text shows from `top`.
BOOL SetListLinks(HWND list, std::vector<TextLink> links, int top = 0);
// Makes link `index` current, scrolled into sight; -1: none.
BOOL SetCurrentLink(HWND list, int index);
// The current link's index, or -1; the link itself in `link`. (LB_GETTOPINDEX tells the first
// row shown.)
int GetCurrentLink(HWND list, TextLink* link = nullptr);

// ---- Window classes ----

struct WNDCLASS {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = 0;
  HICON hIcon = 0;
  HCURSOR hCursor = 0;
  HBRUSH hbrBackground = 0;
  const char* lpszMenuName = nullptr;
  const char* lpszClassName = nullptr;
};

// The window bytes the dialog manager needs: a class that dialogs are created in must
// reserve at least these.
constexpr int DLGWINDOWEXTRA = 30;

// Registers a class by name (compared without regard to case); 0 when the name is taken or
// the record lacks a name or procedure.
ATOM RegisterClass(const WNDCLASS* window_class);
// Fails while windows of the class exist, or for another instance's class.
BOOL UnregisterClass(const char* class_name, HINSTANCE instance);

// ---- Windows ----

// Creates a window. Positions and sizes are cells: of the window rectangle on the screen for
// a top-level window (parent: its owner, or kNoWindow), of the rectangle in the parent's
// client area for a WS_CHILD window, whose id is `menu_or_id`. The window starts hidden
// unless its style has WS_VISIBLE.
HWND CreateWindow(const char* class_name, const char* title, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu_or_id, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);

HWND GetDesktopWindow();
HWND GetParent(HWND window);  // a control's dialog, a top-level window's owner
// The first top-level window of the class (without regard to case) and title (any when
// nullptr) in this process; else a first copy's window (kRemoteWindow); else kNoWindow.
HWND FindWindow(const char* class_name, const char* title);
int GetClassName(HWND window, char* buffer, int size);

BOOL SetWindowText(HWND window, const char* text);
int GetWindowText(HWND window, char* buffer, int size);
int GetWindowTextLength(HWND window);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
int GetSystemMetrics(int index);

BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr HWND HWND_TOP = 0;
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
// Returns whether the window was visible before.
BOOL ShowWindow(HWND window, int show_command);
HWND SetActiveWindow(HWND window);  // returns the window that was active
HWND GetActiveWindow();
HWND SetFocus(HWND window);  // returns the window that had the focus
HWND GetFocus();
// Returns whether the window was disabled before.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowVisible(HWND window);
BOOL IsWindowEnabled(HWND window);
BOOL IsIconic(HWND window);

// Every descendant of `parent` in creation order, until `proc` returns FALSE.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM value);

// ---- Messages between windows ----

// Calls the window's procedure at once and returns its result; 0 for a window that is gone.
LRESULT SendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Appends the message to the one queue; it is handled by whichever message loop turns next,
// after the message being handled now. FALSE for a window that is gone.
BOOL PostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The standard dialog class's procedure: calls the dialog procedure, then does the dialog
// manager's default for what it left.
LRESULT DefDlgProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// ---- Dialogs ----

// Runs the template of that name (without regard to case) as a modal dialog owned by
// `owner` (kNoWindow: none) and returns the value given to EndDialog; -1 when the template
// does not exist or the dialog cannot be created, and when DestroyWindow ended it without
// EndDialog. The owner is disabled while it runs.
int DialogBox(HINSTANCE instance, const char* template_name, HWND owner, DLGPROC proc);
// Creates the template as a modeless dialog; kNoWindow when it cannot.
HWND CreateDialog(HINSTANCE instance, const char* template_name, HWND owner, DLGPROC proc);
// Ends the modal dialog's loop with `result` and hides it; FALSE for a window that is not a
// running modal dialog.
BOOL EndDialog(HWND dialog, int result);

HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam);
BOOL SetDlgItemText(HWND dialog, int id, const char* text);
int GetDlgItemText(HWND dialog, int id, char* buffer, int size);

// Procedure instances are the procedures themselves here.
template <class Procedure>
Procedure MakeProcInstance(Procedure procedure, HINSTANCE) {
  return procedure;
}
template <class Procedure>
void FreeProcInstance(Procedure) {}

// ---- The system menu ----

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;

// The window's system menu (FALSE), or back to the standard menu (TRUE, answers 0).
// 0 for a window without WS_SYSMENU.
HMENU GetSystemMenu(HWND window, BOOL revert);
BOOL RemoveMenu(HMENU menu, UINT id_or_position, UINT flags);
BOOL AppendMenu(HMENU menu, UINT flags, UINT id, const char* text);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);  // 0 for a separator
int GetMenuString(HMENU menu, UINT id_or_position, char* buffer, int size, UINT flags);
// MF_SEPARATOR, MF_GRAYED (for items that style and state forbid) or 0; -1 when missing.
UINT GetMenuState(HMENU menu, UINT id_or_position, UINT flags);

// ---- Resources and system objects ----

constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
HGDIOBJ GetStockObject(int object);

// Icons and cursors by name; the same name always gives the same handle.
constexpr const char* IDC_ARROW = "IDC_ARROW";
constexpr const char* IDI_APPLICATION = "IDI_APPLICATION";
HICON LoadIcon(HINSTANCE instance, const char* name);
HCURSOR LoadCursor(HINSTANCE instance, const char* name);

// The platform's version word: major version in the low byte, minor in the high byte
// (3.10 is 0x0A03), as the display reports it.
DWORD GetVersion();

constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
UINT SetErrorMode(UINT mode);  // returns the mode before

// ---- Message boxes ----

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x00F0;
constexpr UINT MB_SYSTEMMODAL = 0x1000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a modal message box owned by `owner` (kNoWindow: none) and returns the button chosen.
// The text breaks into lines at CR and LF; CR CR leaves an empty line between paragraphs.
int MessageBox(HWND owner, const char* text, const char* caption, UINT flags);
void MessageBeep(UINT type);
// Keys and clicks the user gave while the program worked, not yet taken, are dropped: a box
// shown next takes only input that came after it appeared. (A message box shown while a
// system-modal dialog runs does this itself.)
void DropTypeAhead();
// Draws at once what has changed on the screen, as the message loop does before it waits for
// input: for a step that keeps the loop from drawing for long, such as a copy.
void DrawNow();

// ---- The look of windows ----

// How the display draws a window and its controls: flat, or raised buttons and shadows.
enum class Look : std::uint8_t { kFlat, kThreeD };
// The look of every dialog and message box created from now on.
void SetNewDialogLook(Look look);
// The look of one window and its controls.
void SetLook(HWND window, Look look);

// ---- Test support ----

namespace testing {
// Destroys every window and forgets the classes the program registered, the queue, the
// modal runs, the pollers and the remote windows, and lets go of the display (the one that
// shows nothing stands in until the test sets its own), so a test case starts on an empty
// screen. Installed templates stay: they are the program's data.
void ResetWindowSystem();
}  // namespace testing

}  // namespace win
