/*
 * Gives the shell's shared variables their storage and initial values.
 */
#include "ui/program.h"

bool BootMode = false;
int ShowState = win::SW_SHOWNORMAL;
char TextBuffer[kTextBufferSize] = {};
