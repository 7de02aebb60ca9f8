/*
 * Defines the values shared program-wide; SetsChanged starts out false.
 */
#include "storage/program_state.h"

CountedString ProgramDir;
CountedString HomeDir;
SetEntry CurrentSet;
bool SetsChanged = false;
