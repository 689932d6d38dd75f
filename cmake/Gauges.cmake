# ostrel_gauge(<module> SOURCES <file>... RC <file.rc> DEF <file.def>
#              [DESCRIPTION <instrument>] [BITMAPS <dir>] [LOADS_AFTER <module>]
#              [FIXTURE])
#
# Builds one gauge module from its sources, its .def (the two exported
# records) and its .rc (bitmaps by number, drawn into resources/<module>/,
# or the directory BITMAPS names).
# The Windows build makes <module>.gau, a PE DLL whose bitmaps are BITMAP
# resources, with a version resource beside them that names the instrument
# (DESCRIPTION; cmake/Release.cmake); the native build makes <module>.so,
# whose bitmaps the stand-in host finds in a table generated from the same
# .rc.
#
# A FIXTURE is a module only the tests load: it is built into the fixtures
# directory, installs nothing and is not one of OSTREL_ALL_GAUGES.
#
# OSTREL_ALL_GAUGES is the pack's one list of modules, in the order the
# ostrel_gauge calls come, which is the order a panel loads them in: a
# module that needs another one loaded first says so with LOADS_AFTER, and
# the configure stops when that one has not been added yet.
# ostrel_write_module_list() writes the list, once every gauge is added, for
# the code and for the scripts.

set(OSTREL_MODULE_OUTPUT ${CMAKE_BINARY_DIR}/modules)
set(OSTREL_FIXTURE_OUTPUT ${CMAKE_BINARY_DIR}/fixtures)
set(OSTREL_RESOURCES ${PROJECT_SOURCE_DIR}/resources)
set(OSTREL_ALL_GAUGES "" CACHE INTERNAL "every gauge module target")

# The bitmap files an .rc names, as "number;file" pairs flattened into a list.
function(ostrel_rc_bitmaps rc bitmap_dir out)
  file(STRINGS ${rc} lines REGEX "BITMAP")
  set(pairs "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(0x[0-9a-fA-F]+|[0-9]+)[ \t]+BITMAP[ \t]+\"([^\"]+)\"")
      math(EXPR number "${CMAKE_MATCH_1}")
      list(APPEND pairs ${number} ${bitmap_dir}/${CMAKE_MATCH_2})
    endif()
  endforeach()
  set(${out} ${pairs} PARENT_SCOPE)
endfunction()

# The native stand-in for a module's resource section: a table of
# { number, address, size } rows ending with a zero row, exported as
# NativeBitmaps, each row pointing at the .bmp file's bytes.
function(ostrel_native_bitmap_table name pairs out)
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/${name}_bitmaps.S")
  set(rows "")
  set(blobs "")
  set(files "")
  set(i 0)
  list(LENGTH pairs n)
  while(i LESS n)
    list(GET pairs ${i} number)
    math(EXPR j "${i} + 1")
    list(GET pairs ${j} file)
    string(APPEND rows "    .long ${number}, .Lbitmap${i}, .Lbitmap${i}_end - .Lbitmap${i}\n")
    string(APPEND blobs ".Lbitmap${i}:\n    .incbin \"${file}\"\n.Lbitmap${i}_end:\n")
    list(APPEND files ${file})
    math(EXPR i "${i} + 2")
  endwhile()
  file(CONFIGURE OUTPUT ${asm} CONTENT "\
# Generated from the module's .rc: its bitmaps by resource number.
    .section .data.rel.ro,\"aw\"
    .balign 4
    .globl NativeBitmaps
    .type NativeBitmaps, @object
NativeBitmaps:
${rows}    .long 0, 0, 0
    .section .rodata
${blobs}    .section .note.GNU-stack,\"\",@progbits
" @ONLY)
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS "${files}")
  set(${out} ${asm} PARENT_SCOPE)
endfunction()

function(ostrel_gauge name)
  cmake_parse_arguments(G "FIXTURE" "RC;DEF;BITMAPS;DESCRIPTION;LOADS_AFTER" "SOURCES" ${ARGN})
  if(G_LOADS_AFTER AND NOT G_LOADS_AFTER IN_LIST OSTREL_ALL_GAUGES)
    message(FATAL_ERROR "${name} loads after ${G_LOADS_AFTER}: add ${G_LOADS_AFTER} first")
  endif()
  set(bitmap_dir ${OSTREL_RESOURCES}/${name})
  if(G_BITMAPS)
    get_filename_component(bitmap_dir ${G_BITMAPS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(output ${OSTREL_MODULE_OUTPUT})
  if(G_FIXTURE)
    set(output ${OSTREL_FIXTURE_OUTPUT})
  endif()
  ostrel_rc_bitmaps(${CMAKE_CURRENT_SOURCE_DIR}/${G_RC} ${bitmap_dir} pairs)

  add_library(${name} SHARED ${G_SOURCES})
  target_link_libraries(${name} PRIVATE ostrel_module_options)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${output}
    RUNTIME_OUTPUT_DIRECTORY ${output})

  if(WIN32)
    set(files "")
    foreach(item IN LISTS pairs)
      if(NOT item MATCHES "^[0-9]+$")
        list(APPEND files ${item})
      endif()
    endforeach()
    target_sources(${name} PRIVATE ${G_RC} ${G_DEF} ${PROJECT_SOURCE_DIR}/frame/entry.cpp)
    set_source_files_properties(${G_RC} PROPERTIES OBJECT_DEPENDS "${files}")
    target_include_directories(${name} PRIVATE $<$<COMPILE_LANGUAGE:RC>:${bitmap_dir}>)
    set_target_properties(${name} PROPERTIES SUFFIX ".gau")
    if(NOT G_DESCRIPTION)
      set(G_DESCRIPTION ${name})
    endif()
    ostrel_version_resource(${name} DESCRIPTION "${G_DESCRIPTION}")
    if(NOT G_FIXTURE)
      install(TARGETS ${name} RUNTIME DESTINATION ${OSTREL_INSTALL_GAUGES}
                              LIBRARY DESTINATION ${OSTREL_INSTALL_GAUGES})
    endif()
  else()
    ostrel_native_bitmap_table(${name} "${pairs}" table)
    target_sources(${name} PRIVATE ${table})
    target_link_libraries(${name} PRIVATE ostrel_win32shim)
    set_target_properties(${name} PROPERTIES SUFFIX ".so")
  endif()
  if(NOT G_FIXTURE)
    set(OSTREL_ALL_GAUGES ${OSTREL_ALL_GAUGES} ${name} CACHE INTERNAL "")
  endif()
endfunction()

# The pack's modules by file name without extension, in load order: as the
# array ostrel::kPackModules in <ostrel/modules.h> (the bench's default
# panel, the tests) and one a line in <build>/modules.txt (the scripts).
function(ostrel_write_module_list)
  set(names "")
  set(lines "")
  foreach(module IN LISTS OSTREL_ALL_GAUGES)
    string(APPEND names "    \"${module}\",\n")
    string(APPEND lines "${module}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/ostrel/modules.h @ONLY CONTENT "\
// Generated by cmake/Gauges.cmake from the gauges' ostrel_gauge lines: every
// module of the pack by its file name without extension, in the order a
// panel loads them (a module that binds another's variables comes after it);
// and how a module file's name ends in this build.
#pragma once

namespace ostrel {
inline constexpr const char* kPackModules[] = {
${names}};

// The real modules, or the native build's shared objects.
#if defined(_WIN32)
inline constexpr const char* kModuleSuffix = \".gau\";
#else
inline constexpr const char* kModuleSuffix = \".so\";
#endif
}  // namespace ostrel
")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/modules.txt @ONLY CONTENT "${lines}")
endfunction()
