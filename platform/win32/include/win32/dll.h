// Modules loaded at run time by name, and the debug output.
//
// Module names. A program names a module the Windows way ("Kvss7.DLL",
// "kvkern.DLL"); this platform's shared libraries are found by this rule:
//   1. the name's file part (after the last '\' or '/') is taken, lowercased,
//      and a trailing ".dll" is dropped: "Kvss7.DLL" -> "kvss7";
//   2. the library file is "lib" + that + ".so": "libkvss7.so";
//   3. it is searched in this order:
//        a. the folder of the running program (GetModuleFileNameA (null));
//        b. each folder of the environment variable KV_MODULE_PATH
//           (folders separated by ':'), when it is set;
//        c. the dynamic loader's own search (DT_RUNPATH of the program,
//           LD_LIBRARY_PATH, the system folders).
//   A name holding a folder ("sub\x.dll") is reduced to its file part, so a
//   name never reaches outside these folders.
// Loading the same module again returns the same handle and counts a
// reference; FreeLibrary drops one and unloads at zero.
//
// OutputDebugStringA hands the text to the debug sink: by default standard
// error; a test may install its own sink to see what a program traced.
#pragma once

#include "win32/types.h"

#include <functional>
#include <string>

typedef intptr_t (*FARPROC)();

extern "C"
{
    HMODULE LoadLibraryA(LPCSTR lpLibFileName);
    FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
    BOOL FreeLibrary(HMODULE hLibModule);
    void OutputDebugStringA(LPCSTR lpOutputString);
}

namespace win32
{

// The library file name that the rule above gives for a module name
// ("Kvss7.DLL" -> "libkvss7.so"); empty for an empty name.
std::string module_library_name(const std::string& module_name);

// Replaces the debug sink; an empty function restores standard error.
void set_debug_output_sink(std::function<void(const char*)> sink);

} // namespace win32
