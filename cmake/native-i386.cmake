# The native build: the same modules as 32-bit Linux shared objects, for fast
# tests, sanitizers, valgrind and benchmarks.
set(CMAKE_C_COMPILER   gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT   "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_ASM_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
# Debug builds (the sanitizer build the tests run) with line tables only:
# the sanitizers' stack traces still name file and line, and full debug
# information costs the test program a seventh more compile time.  Set as
# the cache's first value, as -DCMAKE_CXX_FLAGS_DEBUG=-g overrides it.
set(CMAKE_C_FLAGS_DEBUG   "-g1" CACHE STRING "Flags of debug builds")
set(CMAKE_CXX_FLAGS_DEBUG "-g1" CACHE STRING "Flags of debug builds")
