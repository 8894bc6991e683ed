// windows.h as the Windows units take it: without its rarely used parts (which a unit that
// needs them includes after it: shellapi.h, ole2.h, shlobj.h) and without the min and max
// macros, which would hide std::min and std::max.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
