# Installing the programs like any desktop program, and their Debian package (cpack -G DEB):
# the programs, a menu entry and its icon, manual pages and bash completion. The manual pages
# and the completion are made at build time from the built programs, so they follow --help.
include(GNUInstallDirs)

if(DQ_SANITIZE OR DQ_FUZZ)
  set(dq_packaging_default OFF)
else()
  set(dq_packaging_default ON)
endif()
option(DQ_PACKAGING "Manual pages, bash completion, install rules and the Debian package"
       ${dq_packaging_default})
if(NOT DQ_PACKAGING OR NOT TARGET dataquery-client)
  return()
endif()

find_program(DQ_HELP2MAN help2man REQUIRED)
find_program(DQ_GZIP gzip REQUIRED)
set(dq_packaging_source ${PROJECT_SOURCE_DIR}/packaging)
set(dq_packaging_build ${PROJECT_BINARY_DIR}/packaging)
set(dq_programs dataquery-client)
if(TARGET dataquery-mock)
  list(APPEND dq_programs dataquery-mock)
endif()

# The changelog's newest entry names the version the package gets; they must agree.
set(dq_changelog ${dq_packaging_source}/changelog)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dq_changelog})
file(STRINGS ${dq_changelog} dq_changelog_top LIMIT_COUNT 1)
if(NOT dq_changelog_top MATCHES "^${PROJECT_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${dq_changelog_top}': add an entry "
                      "for version ${PROJECT_VERSION}")
endif()
# The manual pages carry the date of that entry rather than the day of the build.
find_program(DQ_DPKG_PARSECHANGELOG dpkg-parsechangelog)
set(dq_source_date)
if(DQ_DPKG_PARSECHANGELOG)
  execute_process(COMMAND ${DQ_DPKG_PARSECHANGELOG} -l ${dq_changelog} -S Timestamp
                  OUTPUT_VARIABLE dq_changelog_time OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE dq_changelog_status)
  if(dq_changelog_status EQUAL 0)
    set(dq_source_date SOURCE_DATE_EPOCH=${dq_changelog_time})
  endif()
endif()

# The client's manual sections on its settings, written from its settings tables.
# What the build-time generators share: writing their file, and the completion script.
add_library(dq_generator_common STATIC ${dq_packaging_source}/generated_file.cpp
                                       ${dq_packaging_source}/bash_completion.cpp)
target_include_directories(dq_generator_common PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(dq_generator_common PRIVATE dq_warnings)

add_executable(dataquery-man-sections ${dq_packaging_source}/man_sections_main.cpp)
target_link_libraries(dataquery-man-sections PRIVATE dq_generator_common shell_core dq_warnings)
set_target_properties(dataquery-man-sections PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${dq_packaging_build})
set(dq_client_settings_h2m ${dq_packaging_build}/man/dataquery-client-settings.h2m)
add_custom_command(
  OUTPUT ${dq_client_settings_h2m}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${dq_packaging_build}/man
  COMMAND dataquery-man-sections ${dq_client_settings_h2m}
  DEPENDS dataquery-man-sections
  COMMENT "Writing the settings sections of dataquery-client(1)"
  VERBATIM)

# Manual pages: help2man reads each program's --help (the client's also the --help of each
# of its commands) and adds the sections of packaging/PROGRAM.h2m (the client's also those
# on its settings).
set(dq_man_pages)
foreach(program IN LISTS dq_programs)
  set(generated_includes)
  if(program STREQUAL "dataquery-client")
    set(generated_includes ${dq_client_settings_h2m})
  endif()
  set(include_options)
  foreach(include IN LISTS generated_includes)
    list(APPEND include_options --include=${include})
  endforeach()
  set(page ${dq_packaging_build}/man/${program}.1)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dq_packaging_build}/man
    COMMAND ${CMAKE_COMMAND} -E env ${dq_source_date} DQ_MAN_PROGRAM=$<TARGET_FILE:${program}>
            ${DQ_HELP2MAN} --no-info --no-discard-stderr --section=1
            "--version-string=${program} ${PROJECT_VERSION}"
            --include=${dq_packaging_source}/${program}.h2m ${include_options}
            --output=${page} ${dq_packaging_source}/help_for_man.sh
    COMMAND ${DQ_GZIP} -9nf ${page}
    DEPENDS ${program} ${dq_packaging_source}/${program}.h2m ${generated_includes}
            ${dq_packaging_source}/help_for_man.sh
    COMMENT "Writing the manual page ${program}(1)"
    VERBATIM)
  list(APPEND dq_man_pages ${page}.gz)
endforeach()

# The client's bash completion: the operations from the service description, the options
# from the program.
add_executable(dataquery-completion ${dq_packaging_source}/completion_main.cpp)
target_link_libraries(dataquery-completion PRIVATE dq_generator_common shell_core dq_warnings)
set_target_properties(dataquery-completion PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dq_packaging_build})
set(DQ_COMPLETION_FILE ${dq_packaging_build}/completion/dataquery-client)
add_custom_command(
  OUTPUT ${DQ_COMPLETION_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${dq_packaging_build}/completion
  COMMAND dataquery-completion ${DQ_COMPLETION_FILE}
  DEPENDS dataquery-completion
  COMMENT "Writing the bash completion of dataquery-client"
  VERBATIM)
set(dq_completion_files ${DQ_COMPLETION_FILE})
# The mock's: its options from its option table.
if(TARGET dataquery-mock)
  add_executable(dataquery-mock-completion ${dq_packaging_source}/mock_completion_main.cpp)
  target_link_libraries(dataquery-mock-completion PRIVATE dq_generator_common dataquery_mock_lib
                                                          dq_warnings)
  set_target_properties(dataquery-mock-completion PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${dq_packaging_build})
  set(DQ_MOCK_COMPLETION_FILE ${dq_packaging_build}/completion/dataquery-mock)
  add_custom_command(
    OUTPUT ${DQ_MOCK_COMPLETION_FILE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dq_packaging_build}/completion
    COMMAND dataquery-mock-completion ${DQ_MOCK_COMPLETION_FILE}
    DEPENDS dataquery-mock-completion
    COMMENT "Writing the bash completion of dataquery-mock"
    VERBATIM)
  list(APPEND dq_completion_files ${DQ_MOCK_COMPLETION_FILE})
endif()

# A native package's changelog, compressed as Debian wants it.
add_custom_command(
  OUTPUT ${dq_packaging_build}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${dq_changelog} ${dq_packaging_build}/changelog
  COMMAND ${DQ_GZIP} -9nf ${dq_packaging_build}/changelog
  DEPENDS ${dq_changelog}
  VERBATIM)

add_custom_target(dataquery-docs ALL
  DEPENDS ${dq_man_pages} ${dq_completion_files} ${dq_packaging_build}/changelog.gz)

install(TARGETS ${dq_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${dq_packaging_source}/dataquery-client.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${dq_packaging_source}/dataquery-client.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${dq_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${dq_completion_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${dq_packaging_source}/copyright ${dq_packaging_build}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: dataquery-client_VERSION_ARCH.deb.
set(DQ_PACKAGE_MAINTAINER "The dataquery-client developers <dataquery-client@example.org>"
    CACHE STRING "Maintainer of the Debian package: name <address>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The dataquery-client developers")
set(CPACK_PACKAGE_CONTACT ${DQ_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test client for the DataQueryService SOAP web service")
set(CPACK_PACKAGE_DESCRIPTION
    "dataquery-client calls the SOAP 1.1 service DataQueryService, signing
every call with a WS-Security UsernameToken, and shows whether the service
answers: in a window with one button, with --check for scripts and
monitoring, or with the call command, which calls any one operation and
prints its result as a table or as JSON (with --trace also the request and
the response as they travelled). Its Query Explorer (the explore command)
calls any operation from a form, pages through the rows and shows the
request and the response as they travelled.
The package also holds dataquery-mock, a local DataQueryService on SQLite
to try the client against.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The library dependencies are read from the binaries by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
