// GoogleTest and GoogleMock, compiled from the system's sources as one
// translation unit (their headers are parsed once), with the test program's
// main routine.
#include "src/gtest-all.cc"
#include "src/gmock-all.cc"
#include "src/gmock_main.cc"
