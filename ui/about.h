#pragma once

// The about box and the about-the-author box.

#include "platform/win/win.h"

void ShowAbout(win::HWND owner);
void ShowAboutAuthor(win::HWND owner);
