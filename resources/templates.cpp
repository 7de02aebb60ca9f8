// The program's dialog templates, one table per dialog, every control in template (and tab)
// order. Coordinates are dialog units.

#include "resources/resource_ids.h"
#include "resources/resources.h"

namespace {

using namespace win;  // the template types and style constants

// Every control of these dialogs is a visible child window.
constexpr DWORD kControl = WS_CHILD | WS_VISIBLE;

// Only THISZENTO and SELECTOR_BOOT name this window class; the other six templates leave the class
// empty, which in a dialog template asks for the standard dialog class. A change here therefore
// reaches just those two windows.
constexpr std::string_view kProgramClass = "QuentarMirrabelClass";
constexpr std::string_view kFont = "MS Sans Serif";
// Differs from kFont in letter case alone and is used by ABOUT and ABOUTME, so a change of
// typeface has to be made in both constants.
constexpr std::string_view kAboutFont = "MS SANS SERIF";
// Given in every template beside DS_SETFONT, the style that says a template carries a font and its
// size.
constexpr int kFontPoints = 8;

// The main window.
constexpr ControlTemplate kMainControls[] = {
    {IDC_STATIC, kStaticClass, kControl | SS_WHITEFRAME, 0, 0, 264, 124, ""},
    {IDC_STATIC, kStaticClass, kControl | SS_LEFT | WS_GROUP, 6, 2, 80, 8, "Files to balance..."},
    {IDC_STATIC, kStaticClass, kControl | SS_BLACKFRAME, 0, 95, 264, 1, ""},
    {IDC_LINK_LIST, kListBoxClass,
     kControl | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_USETABSTOPS, 5,
     12, 253, 82, ""},
    {IDC_NEW_LINK, kButtonClass, kControl | BS_PUSHBUTTON | WS_TABSTOP, 7, 102, 50, 15,
     "&New Link >>"},
    {IDC_REMOVE_LINK, kButtonClass, kControl | BS_PUSHBUTTON | WS_TABSTOP, 64, 102, 50, 15,
     "&Remove link"},
    {IDOK, kButtonClass, kControl | BS_DEFPUSHBUTTON | WS_TABSTOP, 121, 102, 50, 15,
     "&Balance Files"},
    {IDC_STATIC, kStaticClass, kControl | SS_ICON, 180, 99, 18, 20, "ICON_1"},
    {IDCANCEL, kButtonClass, kControl | BS_PUSHBUTTON | WS_TABSTOP, 207, 102, 50, 15, "E&xit"},
};

// The set selector: the start-up form quits the program with button 2, the in-progress form
// cancels; the start-up form also frames the whole window.
constexpr DWORD kSetListStyle =
    kControl | LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER | WS_TABSTOP;

// OK, Rename and Delete start disabled, so the dialog procedure has to enable them before they can
// be used. "Quit Now" carries IDCANCEL, so Escape gives the same command as the button. The list
// has LBS_SORT: a set's index in it need not be the order in which sets were added. The closing
// frame is 207 x 111, the size of the SELECTOR_BOOT window, and must be resized with it.
constexpr ControlTemplate kSelectorBootControls[] = {
    {IDC_SET_LIST, kListBoxClass, kSetListStyle, 10, 13, 145, 68, ""},
    {IDOK, kButtonClass, kControl | BS_DEFPUSHBUTTON | WS_DISABLED | WS_TABSTOP, 17, 91, 50, 14,
     "OK"},
    {IDCANCEL, kButtonClass, kControl | BS_PUSHBUTTON | WS_TABSTOP, 78, 91, 50, 14, "Quit Now"},
    {IDC_HELP, kButtonClass, kControl | BS_PUSHBUTTON | WS_TABSTOP, 139, 91, 50, 14, "Help"},
    {IDC_NEW_SET, kButtonClass, kControl | BS_PUSHBUTTON | WS_TABSTOP, 161, 12, 36, 14, "&New..."},
    {IDC_RENAME_SET, kButtonClass, kControl | BS_PUSHBUTTON | WS_DISABLED | WS_TABSTOP, 161, 32, 36,
     14, "&Rename"},
    {IDC_DELETE_SET, kButtonClass, kControl | BS_PUSHBUTTON | WS_DISABLED | WS_TABSTOP, 161, 52, 36,
     14, "&Delete"},
    {IDC_STATIC, kButtonClass, kControl | BS_GROUPBOX, 4, 2, 199, 82, " Select balancing set "},
    {IDC_STATIC, kStaticClass, kControl | SS_WHITEFRAME, 0, 0, 207, 111, ""},
};

// Uses the same control numbers as the start-up form, so code that addresses controls by number
// works on both, and a control added to one table is normally needed in the other. Here the bottom
// buttons sit one unit lower (92, not 91) and end at 92 + 14 = 106, inside the window's 111.
constexpr ControlTemplate kSelectorInProgressControls[] = {
    {IDC_SET_LIST, kListBoxClass, kSetListStyle, 10, 13, 145, 68, ""},
    {IDOK, kButtonClass, kControl | BS_DEFPUSHBUTTON | WS_DISABLED | WS_TABSTOP, 17, 92, 50, 14,
     "OK"},
    {IDCANCEL, kButtonClass, kControl | BS_PUSHBUTTON | WS_TABSTOP, 78, 92, 50, 14, "Cancel"},
    {IDC_HELP, kButtonClass, kControl | BS_PUSHBUTTON | WS_TABSTOP, 139, 92, 50, 14, "Help"},
    {IDC_NEW_SET, kButtonClass, kControl | BS_PUSHBUTTON | WS_TABSTOP, 161, 12, 36, 14, "&New..."},
    {IDC_RENAME_SET, kButtonClass, kControl | BS_PUSHBUTTON | WS_DISABLED | WS_TABSTOP, 161, 32, 36,
     14, "&Rename"},
    {IDC_DELETE_SET, kButtonClass, kControl | BS_PUSHBUTTON | WS_DISABLED | WS_TABSTOP, 161, 52, 36,
     14, "&Delete"},
    {IDC_STATIC, kButtonClass, kControl | BS_GROUPBOX, 4, 2, 199, 82, " Select balancing set "},
};

// The set description dialog: a new set's balancing-file name can be edited, a renamed
// set's only shown. Neither field scrolls, so a field takes no more than it shows.
constexpr DWORD kFieldStyle = kControl | ES_LEFT | WS_BORDER | WS_TABSTOP;

// The description comes first and so takes the first focus, while the file name follows the three
// buttons: Tab goes through OK, Cancel and Help before it reaches that field. ES_UPPERCASE turns
// typed letters into capitals. The note tells the user that the name may be left out, so whatever
// reads this field has to accept an empty one.
constexpr ControlTemplate kNewSetControls[] = {
    {IDC_DESCRIPTION, kEditClass, kFieldStyle, 10, 17, 86, 12, ""},
    {IDOK, kButtonClass, kControl | BS_DEFPUSHBUTTON | WS_TABSTOP, 108, 3, 44, 14, "OK"},
    {IDCANCEL, kButtonClass, kControl | BS_PUSHBUTTON | WS_TABSTOP, 108, 21, 44, 14, "Cancel"},
    {IDC_HELP, kButtonClass, kControl | BS_PUSHBUTTON | WS_TABSTOP, 108, 39, 44, 14, "Help"},
    {IDC_DESCRIPTION_GROUP, kButtonClass, kControl | BS_GROUPBOX, 4, 3, 99, 33,
     " Description of file set "},
    {IDC_BALANCING_FILE_GROUP, kButtonClass, kControl | BS_GROUPBOX, 4, 39, 99, 50,
     " Balancing File "},
    {IDC_BALANCING_FILE, kEditClass, kFieldStyle | ES_UPPERCASE, 10, 52, 86, 12, ""},
    {IDC_STATIC, kStaticClass, kControl | SS_LEFT | WS_GROUP, 10, 69, 86, 18,
     "A suitable file will be created if you do not specify a name."},
};

// The file name is read-only, not disabled: it keeps its tab stop, so its text can still be
// selected and copied, and the program can still set it. The note takes one line instead of two,
// so its group box is 41 units high against 50 in the new-set form, and the window is shorter by
// the same 9 units (84 against 93).
constexpr ControlTemplate kRenameControls[] = {
    {IDC_DESCRIPTION, kEditClass, kFieldStyle, 10, 17, 86, 12, ""},
    {IDOK, kButtonClass, kControl | BS_DEFPUSHBUTTON | WS_TABSTOP, 108, 7, 44, 14, "OK"},
    {IDCANCEL, kButtonClass, kControl | BS_PUSHBUTTON | WS_TABSTOP, 108, 25, 44, 14, "Cancel"},
    {IDC_HELP, kButtonClass, kControl | BS_PUSHBUTTON | WS_TABSTOP, 108, 43, 44, 14, "Help"},
    {IDC_DESCRIPTION_GROUP, kButtonClass, kControl | BS_GROUPBOX, 4, 3, 99, 33,
     " Description of file set "},
    {IDC_BALANCING_FILE_GROUP, kButtonClass, kControl | BS_GROUPBOX, 4, 39, 99, 41,
     " Balancing File "},
    {IDC_BALANCING_FILE, kEditClass, kFieldStyle | ES_UPPERCASE | ES_READONLY, 10, 52, 86, 12, ""},
    {IDC_STATIC, kStaticClass, kControl | SS_CENTER | WS_GROUP, 7, 69, 93, 9,
     "You may not modify this field."},
};

// The progress dialog of a balancing run.
constexpr DWORD kCentredText = kControl | SS_CENTER | WS_GROUP;

// There is no button here and the WAIT template has no system menu, so the user is given nothing
// to close the dialog with: the code that opens it must also take it down, on failure as well as
// on success. "File1" and "File2" remain on show until the two path controls are given text by
// number. Each path has a height of 8 units, room for a single line.
constexpr ControlTemplate kWaitControls[] = {
    {IDC_SOURCE_PATH, kStaticClass, kCentredText, 10, 17, 146, 8, "File1"},
    {IDC_STATIC, kStaticClass, kCentredText, 10, 26, 146, 8, "and"},
    {IDC_DESTINATION_PATH, kStaticClass, kCentredText, 10, 35, 146, 8, "File2"},
    {IDC_BALANCING_GROUP, kButtonClass, kControl | BS_GROUPBOX, 6, 4, 154, 45,
     " Currently Balancing "},
    {IDC_STATIC, kStaticClass, kCentredText, 6, 55, 155, 26,
     "WARNING: To ensure data integrity, you may neither interrupt this process, nor switch to "
     "any other program until the conversion is complete. "},
    {IDC_STATIC, kStaticClass, kCentredText, 47, 89, 72, 8, "Please stand by..."},
};

// The about box and the box about the people who make the program.
constexpr ControlTemplate kAboutControls[] = {
    {IDC_STATIC, kStaticClass, kControl | SS_GRAYFRAME, 4, 5, 144, 39, ""},
    {IDC_STATIC, kStaticClass, kControl | SS_LEFT | WS_GROUP, 37, 22, 89, 19,
     "Because you can't be in two places at once!"},
    {IDC_STATIC, kStaticClass, kControl | SS_RIGHT | WS_GROUP, 47, 51, 100, 8,
     "by the Mirrabel team"},
    {IDOK, kButtonClass, kControl | BS_PUSHBUTTON | WS_TABSTOP, 11, 84, 62, 14, "Ok"},
    {IDC_ABOUT_AUTHOR, kButtonClass, kControl | BS_PUSHBUTTON | WS_TABSTOP, 79, 84, 62, 14,
     "About the author"},
    {IDC_VERSION, kStaticClass, kControl | SS_LEFT | WS_GROUP, 5, 51, 46, 8, "VERSION"},
    {IDC_STATIC, kStaticClass, kControl | SS_ICON, 9, 10, 18, 20, "ICON_1"},
    {IDC_STATIC, kStaticClass, kControl | SS_LEFT | WS_GROUP, 37, 10, 102, 8,
     "Mirrabel for Windows"},
};

// Each line of text is its own control, 8 units below the last, so the line breaks are fixed here
// and do not depend on wrapping. The skipped rows at 53 and 93 part the paragraphs. The last line
// ends at 109 + 8 = 117, inside the group box, which ends at 3 + 120 = 123; the button ends at 129
// + 14 = 143, inside the window's 145. An added line has to keep within these limits.
constexpr ControlTemplate kAboutMeControls[] = {
    {IDC_INFORMATION_GROUP, kButtonClass, kControl | BS_GROUPBOX, 3, 3, 158, 120,
     " Further Information "},
    {IDOK, kButtonClass, kControl | BS_DEFPUSHBUTTON | WS_TABSTOP, 57, 129, 50, 14, "Ok"},
    {IDC_STATIC, kStaticClass, kCentredText, 10, 13, 144, 8, "Mirrabel is made by a small team"},
    {IDC_STATIC, kStaticClass, kCentredText, 10, 21, 144, 8, "who carry their work on a stick"},
    {IDC_STATIC, kStaticClass, kCentredText, 10, 29, 144, 8, "between two desks and got tired"},
    {IDC_STATIC, kStaticClass, kCentredText, 10, 37, 144, 8, "of asking which copy is newer."},
    {IDC_STATIC, kStaticClass, kCentredText, 10, 45, 144, 8, "Mirrabel answers that for you."},
    {IDC_STATIC, kStaticClass, kCentredText, 10, 61, 144, 8, "It is free to use and to share."},
    {IDC_STATIC, kStaticClass, kCentredText, 10, 69, 144, 8, "Ideas and reports of faults"},
    {IDC_STATIC, kStaticClass, kCentredText, 10, 77, 144, 8, "are welcome: tell the team"},
    {IDC_STATIC, kStaticClass, kCentredText, 10, 85, 144, 8, "where you found the program."},
    {IDC_STATIC, kStaticClass, kCentredText, 10, 101, 144, 8, "Thank you for using Mirrabel!"},
    {IDC_STATIC, kStaticClass, kCentredText, 10, 109, 144, 8, "The Mirrabel team"},
};

// Shared by NEWSET and RENAME. The system menu lets the user close the dialog from its title bar,
// which standard dialog handling reports as IDCANCEL, the same as the Cancel button.
constexpr DWORD kSetDescriptionStyle =
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
// Without WS_VISIBLE, a box created modeless from this style stays hidden until it is shown
// explicitly; a modal dialog call shows it in any case.
constexpr DWORD kAboutStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// Each row gives name, style, position and size, window class, title, font, point size and control
// table. A control number has meaning only within its own dialog: 101 is a list in the main window
// and the selectors but a group box in NEWSET and RENAME. The main window's 264 x 124 is repeated
// by the white frame in kMainControls, so the two sizes have to change together.
constexpr DialogTemplate kTemplates[] = {
    {"THISZENTO", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT, 5, 61, 264, 124,
     kProgramClass, "Mirrabel - (DEFAULT SET)", kFont, kFontPoints, kMainControls},
    {"SELECTOR_BOOT", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT, 46, 29, 207,
     111, kProgramClass, "Mirrabel - Select", kFont, kFontPoints, kSelectorBootControls},
    {"SELECTOR_INPROG",
     WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 6, 15, 207, 111,
     "", "Mirrabel - Select", kFont, kFontPoints, kSelectorInProgressControls},
    {"NEWSET", kSetDescriptionStyle, 6, 15, 156, 93, "", "New Balancing Set", kFont, kFontPoints,
     kNewSetControls},
    {"RENAME", kSetDescriptionStyle, 6, 15, 156, 84, "", "Rename Balancing Set", kFont, kFontPoints,
     kRenameControls},
    {"WAIT", WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_SYSMODAL, 25, 33,
     167, 101, "", "Balancing Files...", kFont, kFontPoints, kWaitControls},
    {"ABOUT", kAboutStyle, 6, 24, 152, 101, "", "About", kAboutFont, kFontPoints, kAboutControls},
    // Shorter than the box was first drawn (200 units) by the empty rows above its closing
    // lines, so that it fits a screen of 24 rows, its title bar and its button with it.
    {"ABOUTME", kAboutStyle, 15, 19, 164, 145, "", "About the Mirrabel Team", kAboutFont,
     kFontPoints, kAboutMeControls},
};

}  // namespace

// The span looks into a constant table that lives as long as the program, so a caller may keep it
// and has nothing to free.
std::span<const win::DialogTemplate> ProgramTemplates() {
  // The span takes its length from the array, so a row added to kTemplates is handed out without a
  // count to update.
  return kTemplates;
}
