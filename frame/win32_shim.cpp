/*
** The native build's stand-in for the two Windows calls a gauge makes.
**
** DisableThreadLibraryCalls has nothing to switch off in a shared object; it
** tells an observer (the stand-in host, which logs the call) and succeeds.
** wsprintfA formats like the Windows routine, whose output is at most 1024
** characters plus the terminator.
*/
#include <cstdarg>
#include <cstdio>

#define SHIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
void (*thread_calls_observer)(void* module) = nullptr;
}

SHIM_EXPORT void Win32ShimObserveThreadLibraryCalls(void (*observer)(void* module)) {
  thread_calls_observer = observer;
}

SHIM_EXPORT __attribute__((stdcall)) int DisableThreadLibraryCalls(void* module) {
  if (thread_calls_observer) thread_calls_observer(module);
  return 1;
}

SHIM_EXPORT int wsprintfA(char* buffer, const char* format, ...) {
  constexpr int kLimit = 1024;
  va_list arguments;
  va_start(arguments, format);
  int written = std::vsnprintf(buffer, kLimit + 1, format, arguments);
  va_end(arguments);
  if (written < 0) {
    buffer[0] = '\0';
    return 0;
  }
  return written < kLimit ? written : kLimit;
}
