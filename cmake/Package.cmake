# The release archive, dist/ostrel-gauges-<version>.zip (scripts/build.sh),
# laid out as the user unpacks it over the simulator's folder:
#
#   gauges/                 the eight modules and the sample turvane.cfg
#   Ostrel gauge pack.txt   the end user's manual, from docs/manual.md (which
#                           takes in docs/boost.md and docs/variables.md)
#   panel.cfg.sample        a panel window placing all eight gauges
#   LICENSE.txt, CHANGELOG.txt
#   tools/                  the Windows tools (ostrel_release_tool) and, in
#                           tools/scenes/, the scenes that show each gauge
#   previews/               the preview pictures, drawn by the previews target
#
# Text files get CR LF line ends, as Notepad wants them.  The archive is
# reproducible: time stamps from SOURCE_DATE_EPOCH, which scripts/build.sh
# sets, and the files in sorted order (cmake/SortedArchive.cmake).
if(NOT WIN32)
  return()
endif()

set(release_texts ${CMAKE_BINARY_DIR}/release-texts)
set(manual_name "Ostrel gauge pack.txt")
set(to_text ${PROJECT_SOURCE_DIR}/cmake/plain_text.py)
set(text_files "")
foreach(pair IN ITEMS
    "docs/manual.md|${manual_name}|--markdown"
    "LICENSE.txt|LICENSE.txt|--verbatim"
    "CHANGELOG.txt|CHANGELOG.txt|--verbatim"
    "panel.cfg.sample|panel.cfg.sample|--verbatim")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 target)
  list(GET pair 2 mode)
  add_custom_command(OUTPUT "${release_texts}/${target}"
    COMMAND python3 ${to_text} ${mode} --version ${PROJECT_VERSION}
            "${PROJECT_SOURCE_DIR}/${source}" "${release_texts}/${target}"
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${to_text}
            ${PROJECT_SOURCE_DIR}/docs/boost.md ${PROJECT_SOURCE_DIR}/docs/variables.md
    COMMENT "Writing ${target}")
  list(APPEND text_files "${release_texts}/${target}")
endforeach()
add_custom_target(release_texts ALL DEPENDS ${text_files})
install(FILES ${text_files} DESTINATION .)

# The scenes gaugeview shows each gauge with, and the sample table the boost
# scene copies from beside itself.
file(GLOB scenes CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/gauges/*/*.scene)
list(SORT scenes)
install(FILES ${scenes} ${PROJECT_SOURCE_DIR}/gauges/boost/turvane.cfg
        DESTINATION ${OSTREL_INSTALL_TOOLS}/scenes)

# The preview pictures: every scene drawn from the real modules under Wine.
# Not part of the default build (the tests do not need them); scripts/build.sh
# builds this target before it packs.
set(previews ${CMAKE_BINARY_DIR}/previews)
add_custom_target(previews
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${previews}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${previews}
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:gaugeview>
          --modules ${OSTREL_MODULE_OUTPUT} -o ${previews} ${scenes}
  DEPENDS gaugeview ${OSTREL_ALL_GAUGES}
  VERBATIM)
install(DIRECTORY ${previews}/ DESTINATION previews OPTIONAL)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ostrel-gauges)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ostrel-gauges-${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_VENDOR "the Ostrel gauge pack authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${OSTREL_PRODUCT_NAME}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE.txt)
# The archive's time stamps when SOURCE_DATE_EPOCH is not set: the time of
# the commit, or the earliest a zip file can hold.
execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                OUTPUT_VARIABLE CPACK_OSTREL_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET RESULT_VARIABLE no_git)
if(no_git OR NOT CPACK_OSTREL_SOURCE_DATE_EPOCH)
  set(CPACK_OSTREL_SOURCE_DATE_EPOCH 315532800)
endif()
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/SortedArchive.cmake)
include(CPack)
