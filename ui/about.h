#pragma once

// The about box (ABOUT) and the box about the program's makers (ABOUTME) it opens.

#include "platform/win/win.h"

// The version the about box shows.
constexpr const char* kVersionText = "v1.00";

// Runs ABOUT owned by `owner` (the main window).
void ShowAbout(win::HWND owner);
// Runs ABOUTME owned by `owner` (the about box).
void ShowAboutAuthor(win::HWND owner);

win::BOOL AboutDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wparam, win::LPARAM lparam);
win::BOOL AboutMeDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wparam,
                         win::LPARAM lparam);
