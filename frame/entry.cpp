// The module's DLL entry routine, which the C run-time's start-up calls for
// every notification.  A gauge module has nothing to set up or tear down.
extern "C" int __stdcall DllMain(void* /*module*/, unsigned long /*reason*/, void* /*reserved*/) {
  return 1;
}
