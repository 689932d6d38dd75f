# Run by CPack after it has made the archive (CPACK_POST_BUILD_SCRIPTS):
# writes the archive again from CPack's staging directory with its files in
# sorted order.  CPack adds files in the order the file system lists them,
# which differs between file systems, so two builds of the same files could
# differ in their bytes.  CMake's archive writer takes every time stamp from
# SOURCE_DATE_EPOCH; directories are left to the unpacking program.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  # The time of the commit the build was configured from (cmake/Package.cmake).
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_OSTREL_SOURCE_DATE_EPOCH})
endif()
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
file(GLOB_RECURSE files RELATIVE "${stage}" LIST_DIRECTORIES false "${stage}/*")
list(SORT files)
string(REPLACE ";" "\n" listing "${files}")
file(WRITE "${stage}/../archive-files.txt" "${listing}\n")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE "${package}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E tar cf "${package}" --format=zip
            "--files-from=${stage}/../archive-files.txt"
    WORKING_DIRECTORY "${stage}"
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not write ${package}")
  endif()
endforeach()
