// Modules and folders: the program's own file name, the Windows folder and the
// current directory.
//
// Paths use this platform's separator ('/'). The routines follow the Windows
// buffer conventions:
//   GetModuleFileNameA  returns the characters copied without the NUL; a short
//                       buffer gets the path cut to nSize - 1 characters and a
//                       NUL, returns nSize and sets ERROR_INSUFFICIENT_BUFFER.
//   GetWindowsDirectoryA, GetCurrentDirectoryA
//                       return the characters copied without the NUL, or, when
//                       the buffer is too small (or null), the size needed
//                       including the NUL, leaving the buffer untouched.
//
// The Windows folder is a setting of this layer: the environment variable
// KV_WINDOWS_DIR when it is set and not empty; otherwise the folder
// ".kvsystem/windows" under $HOME; without a home, the folder "windows" under
// the current directory. The default folder is created on first use; a folder
// named by KV_WINDOWS_DIR is used as it is. The value is read at every call.
#pragma once

#include "win32/types.h"

#include <string>

extern "C"
{
    // hModule null: the program that runs (the executable of the process, not a
    // library that calls). Other module handles are not known here: 0 with
    // ERROR_MOD_NOT_FOUND.
    DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
    UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize);
    DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
}

namespace win32
{

// The file name that GetModuleFileNameA (null, ...) reports, in place of the
// executable's own: lets a test stand for a program installed in another
// folder. An empty path restores the executable's own name.
void set_program_file_name(const std::string& path);

} // namespace win32
