// The module's entry point, which the loader calls for every notification
// (process and thread attach and detach).  A gauge module has nothing to set
// up or tear down, and it links none of the toolchain's DLL start-up code
// either (see ostrel_module_options): no constructors to run, no thread-local
// data, no exit table, no pseudo-relocations (the link refuses any), and the
// msvcrt functions it imports need no start-up of the module's own.
extern "C" int __stdcall DllMain(void* /*module*/, unsigned long /*reason*/, void* /*reserved*/) {
  return 1;
}
