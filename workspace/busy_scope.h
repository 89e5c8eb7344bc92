#pragma once
// The main window's commands hold the program's busy mark.
#include "foundation/busy_mark.h"
