/*
** The Windows calls a gauge makes.  The Windows build imports them from
** KERNEL32.dll, USER32.dll and the C run-time (msvcrt.dll); the native build
** links the small shim in frame/win32_shim.cpp for the first two, and reads
** text files as the run-time does with the routines below.
*/
#pragma once

#include <cstdio>

extern "C" {
#if defined(_WIN32)
__declspec(dllimport) int __stdcall DisableThreadLibraryCalls(void* module);
__declspec(dllimport) int __cdecl wsprintfA(char* buffer, const char* format, ...);
#else
int DisableThreadLibraryCalls(void* module) __attribute__((stdcall));
int wsprintfA(char* buffer, const char* format, ...);
#endif
}

// Text files as the Windows C run-time opens and reads them in text mode: a
// directory cannot be opened (fopen fails with EACCES), CR LF reads as one
// line feed (a CR before anything else stays), and Ctrl-Z (0x1A) ends the
// file, whatever follows it.  The Windows build is that run-time; natively
// the Linux C library differs, and these do what the run-time does, so that
// a file means the same to both builds.
#if defined(_WIN32)
inline std::FILE* TextFileOpen(const char* path, const char* mode) { return std::fopen(path, mode); }
inline int TextFileGetc(std::FILE* file) { return std::getc(file); }
#else
#include <cerrno>
#include <sys/stat.h>

inline std::FILE* TextFileOpen(const char* path, const char* mode) {
  std::FILE* file = std::fopen(path, mode);
  struct stat status;
  if (file && fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
    std::fclose(file);
    errno = EACCES;
    return nullptr;
  }
  return file;
}

inline int TextFileGetc(std::FILE* file) {
  int c = std::getc(file);
  if (c == '\r') {
    int next = std::getc(file);
    if (next == '\n') return '\n';
    if (next != EOF) std::ungetc(next, file);
  } else if (c == 0x1a) {
    std::fseek(file, 0, SEEK_END);   // the end of the file for every later read too
    return EOF;
  }
  return c;
}
#endif
