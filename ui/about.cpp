#include "ui/about.h"

// Placeholder until the about boxes are built.
void ShowAbout(win::HWND) {}
void ShowAboutAuthor(win::HWND) {}
