/*
** The two Windows calls a gauge makes.  The Windows build imports them from
** KERNEL32.dll and USER32.dll; the native build links the small shim in
** frame/win32_shim.cpp instead.
*/
#pragma once

extern "C" {
#if defined(_WIN32)
__declspec(dllimport) int __stdcall DisableThreadLibraryCalls(void* module);
__declspec(dllimport) int __cdecl wsprintfA(char* buffer, const char* format, ...);
#else
int DisableThreadLibraryCalls(void* module) __attribute__((stdcall));
int wsprintfA(char* buffer, const char* format, ...);
#endif
}
