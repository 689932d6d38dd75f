# Compiles through ccache when it is installed (scripts/setup.sh installs
# it), with one cache per user beside the project's other per-user caches,
# in the folder scripts/cache-dir names (~/.cache/ostrel/ccache).  A fresh
# clone, a new build folder or the other preset's twin of a file then costs
# a cache look-up instead of a compile, wherever the clone lies:
#   - paths under the source tree are hashed relative to the build folder
#     (CCACHE_BASEDIR), and the build folder itself is not hashed
#     (CCACHE_NOHASHDIR), so clones in different places share entries;
#   - the precompiled headers are cached too (the sloppiness settings
#     ccache asks for with them).  Every clone's files are new, so their
#     times are not taken as a sign of a file still being written.  A
#     precompiled header names the project's own headers by their include
#     path, [["host/host.h"]], never by an absolute one: the compiled header
#     keeps the paths it was made from, and ccache hands one clone's to
#     every other, whose files of the same name then count as other files.
#     ccache hashes a checksum of what each precompiled header is made from
#     rather than the header itself (cmake/ccache-launch writes it).
# What a build writes is the same with or without the cache: ccache only
# reuses the compiler's own output for the same preprocessed input, flags
# and compiler.  -DOSTREL_CCACHE=OFF builds without it; the reproducibility
# check does, so that it really compiles the modules twice.
option(OSTREL_CCACHE "Compile through ccache when it is installed" ON)
if(NOT OSTREL_CCACHE)
  return()
endif()
find_program(OSTREL_CCACHE_PROGRAM ccache)
if(NOT OSTREL_CCACHE_PROGRAM)
  return()
endif()

execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/cache-dir ccache
                OUTPUT_VARIABLE ostrel_ccache_dir OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

# ccache stops with an error when it cannot write its folder: without one
# the build compiles without the cache.
execute_process(COMMAND ${CMAKE_COMMAND} -E make_directory ${ostrel_ccache_dir}
                RESULT_VARIABLE ostrel_ccache_made OUTPUT_QUIET ERROR_QUIET)
execute_process(COMMAND ${CMAKE_COMMAND} -E touch ${ostrel_ccache_dir}/.writable
                RESULT_VARIABLE ostrel_ccache_writable OUTPUT_QUIET ERROR_QUIET)
if(NOT ostrel_ccache_made EQUAL 0 OR NOT ostrel_ccache_writable EQUAL 0)
  message(STATUS "Compiling without ccache: cannot write ${ostrel_ccache_dir}")
  return()
endif()

set(ostrel_ccache_launcher env
  CCACHE_DIR=${ostrel_ccache_dir}
  CCACHE_MAXSIZE=4G
  CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
  CCACHE_NOHASHDIR=1
  CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  CCACHE_PCH_EXTSUM=1
  CCACHE_EXTRAFILES=${CMAKE_CURRENT_LIST_DIR}/ccache-launch
  ${CMAKE_CURRENT_LIST_DIR}/ccache-launch ${OSTREL_CCACHE_PROGRAM})
set(CMAKE_C_COMPILER_LAUNCHER ${ostrel_ccache_launcher})
set(CMAKE_CXX_COMPILER_LAUNCHER ${ostrel_ccache_launcher})
