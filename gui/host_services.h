// What kavrel95 takes from the system it is built for, chosen by the build: the file
// services (Win32 on Windows, POSIX elsewhere) and what the process does before it opens its
// first file (PrepareProcess).
#pragma once

#ifdef _WIN32
#include "platform/win32/win32_file_services.h"
#include "platform/win32/win32_process.h"
#else
#include "platform/posix/posix_file_services.h"
#include "platform/posix/process_start.h"
#endif

namespace kavrel {

#ifdef _WIN32
using HostFileServices = Win32FileServices;
#else
using HostFileServices = PosixFileServices;
#endif

}  // namespace kavrel
