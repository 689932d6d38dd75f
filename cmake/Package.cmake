# The release archive, dist/ostrel-gauges-<version>.zip (scripts/build.sh).
# It is unpacked into the simulator's folder, whose top level gains two
# entries: gauges/, merged into the simulator's own, and one folder named
# after the pack for everything else.
#
#   gauges/                     the eight modules, and nothing else: a user's
#                               own gauges/turvane.cfg is never replaced
#   Ostrel gauge pack/
#     Ostrel gauge pack.txt     the end user's manual, from docs/manual.md
#                               (which takes in docs/boost.md and
#                               docs/variables.md)
#     turvane.cfg               the sample boost tables; the manual says when
#                               to copy it into gauges/ (until then the gauge
#                               runs on its built-in table)
#     panel.cfg.sample          a panel window placing all eight gauges
#     panel.bmp                 its background, drawn by resources/draw.py
#     LICENSE.txt, CHANGELOG.txt
#     tools/                    the Windows tools (ostrel_release_tool) and,
#                               in tools/scenes/, the scenes that show each
#                               gauge, with the copy of turvane.cfg that the
#                               boost scene uses
#     previews/                 the preview pictures (the previews target):
#                               each scene's shots, and beside them the
#                               scene animated (<scene>-animated.png)
#
# Every text file gets CR LF line ends, as the era's Notepad wants them, and
# is plain ASCII (cmake/plain_text.py).  The archive is reproducible: time
# stamps from SOURCE_DATE_EPOCH, which scripts/build.sh sets, and the files
# in sorted order (cmake/SortedArchive.cmake).
if(NOT WIN32)
  return()
endif()

set(release_texts ${CMAKE_BINARY_DIR}/release-texts)
set(manual_name "${OSTREL_PRODUCT_NAME}.txt")
set(to_text ${PROJECT_SOURCE_DIR}/cmake/plain_text.py)
file(GLOB scenes CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/gauges/*/*.scene)
list(SORT scenes)
set(text_files "")
# ostrel_release_text(<source> <place in the archive> <mode>)
function(ostrel_release_text source target mode)
  set(output "${release_texts}/${target}")
  add_custom_command(OUTPUT "${output}"
    COMMAND python3 ${to_text} ${mode} --version ${PROJECT_VERSION} "${source}" "${output}"
    DEPENDS "${source}" ${to_text}
            ${PROJECT_SOURCE_DIR}/docs/boost.md ${PROJECT_SOURCE_DIR}/docs/variables.md
    COMMENT "Writing ${target}")
  get_filename_component(folder "${target}" DIRECTORY)
  install(FILES "${output}" DESTINATION "${folder}")
  set(text_files ${text_files} "${output}" PARENT_SCOPE)
endfunction()
set(pack "${OSTREL_INSTALL_PACK}")
ostrel_release_text(${PROJECT_SOURCE_DIR}/docs/manual.md "${pack}/${manual_name}" --markdown)
foreach(name LICENSE.txt panel.cfg.sample)
  ostrel_release_text(${PROJECT_SOURCE_DIR}/${name} "${pack}/${name}" --verbatim)
endforeach()
ostrel_release_text(${PROJECT_SOURCE_DIR}/CHANGELOG.txt "${pack}/CHANGELOG.txt" --changelog)
ostrel_release_text(${PROJECT_SOURCE_DIR}/gauges/boost/turvane.cfg "${pack}/turvane.cfg" --verbatim)
# The scenes gaugeview shows each gauge with, and the copy of the sample
# table that the boost scene takes from beside itself.
foreach(scene IN LISTS scenes ITEMS ${PROJECT_SOURCE_DIR}/gauges/boost/turvane.cfg)
  get_filename_component(name ${scene} NAME)
  ostrel_release_text(${scene} "${OSTREL_INSTALL_TOOLS}/scenes/${name}" --verbatim)
endforeach()
add_custom_target(release_texts ALL DEPENDS ${text_files})

# The sample panel's background, drawn by the artwork program like the
# gauges' bitmaps.
install(FILES ${PROJECT_SOURCE_DIR}/resources/panel/panel.bmp DESTINATION "${pack}")

# The preview pictures: every scene drawn from the real modules under Wine,
# its shots and its animation.
# Not part of the default build (the tests do not need them); scripts/build.sh
# builds this target before it packs.
set(previews ${CMAKE_BINARY_DIR}/previews)
add_custom_target(previews
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${previews}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${previews}
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:gaugeview>
          --modules ${OSTREL_MODULE_OUTPUT} -o ${previews} --animated ${scenes}
  DEPENDS gaugeview ${OSTREL_ALL_GAUGES}
  VERBATIM)
install(DIRECTORY ${previews}/ DESTINATION "${pack}/previews" OPTIONAL)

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
