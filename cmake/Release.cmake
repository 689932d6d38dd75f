# What the pack's files say about themselves: the product name and copyright
# in every module's and tool's version resource, and where each kind of file
# goes in the release archive (laid out as it is unpacked over the
# simulator's folder).
#
# ostrel_version_resource(<target> DESCRIPTION <text> [APPLICATION])
#     Gives a Windows target a version resource (file and product version
#     from the project version, the description, product name, copyright,
#     original file name) from cmake/version.rc.in.  Windows build only.
#
# ostrel_release_tool(<target> DESCRIPTION <text>)
#     Puts a tool into the archive's tools/ folder: in the Windows build
#     statically linked (as every program is), stripped, with its version
#     resource.  One line per tool in the top-level CMakeLists.

set(OSTREL_PRODUCT_NAME "Ostrel gauge pack")
set(OSTREL_COPYRIGHT "Copyright (C) 2026 the Ostrel gauge pack authors; zlib licence")
# The archive's top level: gauges/, merged into the simulator's own, and one
# folder named after the pack for everything else.
set(OSTREL_INSTALL_GAUGES gauges)
set(OSTREL_INSTALL_PACK "${OSTREL_PRODUCT_NAME}")
set(OSTREL_INSTALL_TOOLS "${OSTREL_INSTALL_PACK}/tools")

function(ostrel_version_resource target)
  cmake_parse_arguments(V "APPLICATION" "DESCRIPTION" "" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  if(V_APPLICATION)
    set(suffix ".exe")
    set(OSTREL_RC_FILETYPE "0x1     // VFT_APP")
  else()
    get_target_property(suffix ${target} SUFFIX)
    set(OSTREL_RC_FILETYPE "0x2     // VFT_DLL")
  endif()
  set(OSTREL_RC_DESCRIPTION "${V_DESCRIPTION}")
  set(OSTREL_RC_INTERNAL_NAME "${output_name}")
  set(OSTREL_RC_FILENAME "${output_name}${suffix}")
  set(rc ${CMAKE_BINARY_DIR}/version-resources/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

function(ostrel_release_tool target)
  cmake_parse_arguments(T "" "DESCRIPTION" "" ${ARGN})
  if(WIN32)
    ostrel_version_resource(${target} APPLICATION DESCRIPTION "${T_DESCRIPTION}")
    # -municode: the tools' entry is wmain (OSTREL_TOOL_MAIN in cli/cli.h),
    # which takes the command line in UTF-16, every letter kept.  The
    # headers state the Windows the tools need: the toolchain's thread and
    # random-number run-time imports functions Vista first had
    # (GetTickCount64, BCryptGenRandom; CancelIoEx in the bench), which
    # tests/windows/imports.py checks against the manual.
    # Its manifest (cmake/tool.manifest): long paths where Windows allows them.
    set(manifest_rc ${CMAKE_BINARY_DIR}/version-resources/${target}-manifest.rc)
    file(WRITE ${manifest_rc} "1 24 \"${PROJECT_SOURCE_DIR}/cmake/tool.manifest\"\n")
    target_sources(${target} PRIVATE ${manifest_rc})
    set_source_files_properties(${manifest_rc} PROPERTIES OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/tool.manifest)
    target_link_options(${target} PRIVATE -s -Wl,--no-insert-timestamp -municode
      -Wl,--major-os-version,6 -Wl,--minor-os-version,0
      -Wl,--major-subsystem-version,6 -Wl,--minor-subsystem-version,0)
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION "${OSTREL_INSTALL_TOOLS}")
  add_dependencies(gauge_pack ${target})
endfunction()
