#include "ui/add_link.h"

// Placeholder until adding a link is built.
bool AddLink(win::HWND) {
  return false;
}
