# Install layout and packages. Included at the end of the top-level CMakeLists.txt.
#
# Linux (cmake --install, and the Debian package that `cpack -G DEB` makes from the
# same rules):
#   bin/exfilter                         the program
#   libexec/exfilter/exarc               its private archiver, found relative to exfilter
#   share/man/man1/exfilter.1.gz         the manual page
#   share/doc/exfilter/                  README.md, copyright (the license), changelog.gz,
#                                        examples/ (the runnable example exchange with
#                                        its set-up.sh, a systemd service and timer, a
#                                        cron line, a logrotate snippet)
# Windows (`cpack -G ZIP` in a cross-build: exfilter-VERSION-win64.zip or -win32.zip):
#   exfilter.exe, README.txt (the Windows guide) and LICENSE.txt (Windows texts),
#   exfilter-task.xml (a Task Scheduler task), examples/exchange/ (the runnable example)
#
# The example exchange is a prefix: the rule file, a base list whose two directory lines
# name C:\Exchange\in and C:\Exchange\out (set-up.sh rewrites them and makes out/ on
# Linux, where an empty directory in a package draws lintian's remark; in the zips out\
# is there and C:\Exchange, the guide's folder, needs no change), one sample archive per
# base in in/, and the two files that the archives hold.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(exfilter_example_exchange
  examples/1C_TELK2.dat examples/exchange/1C_BASE2.dat examples/1CV77.DAT examples/exchange.ini)
set(exfilter_example_archives
  examples/exchange/in/sever.zip examples/exchange/in/yug.zip
  examples/exchange/in/vostok.zip examples/exchange/in/zapad.7z)

# Installs the example exchange into DESTINATION: its files and its archives in in/.
function(exfilter_install_example destination)
  install(FILES ${exfilter_example_exchange} DESTINATION ${destination})
  install(FILES ${exfilter_example_archives} DESTINATION ${destination}/in)
endfunction()
set(exfilter_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)

# The changelog's newest entry must name the version that project() declares.
file(STRINGS ${exfilter_packaging_dir}/debian/changelog exfilter_changelog_top LIMIT_COUNT 1)
if(NOT exfilter_changelog_top MATCHES "^exfilter \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog does not begin with version "
    "${PROJECT_VERSION}: add an entry for it")
endif()

if(WIN32)
  install(TARGETS exfilter RUNTIME DESTINATION .)
  # The Windows guide: UTF-8 with a byte-order mark (Notepad from Windows 7 on reads it
  # so), CR LF line ends.
  configure_file(${exfilter_packaging_dir}/windows/README.txt README.txt @ONLY
    NEWLINE_STYLE CRLF)
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  # Task Scheduler reads its task files as UTF-16 with a byte-order mark, as it writes
  # them itself.
  set(task_source ${exfilter_packaging_dir}/windows/exfilter-task.xml)
  set(task_file ${CMAKE_BINARY_DIR}/exfilter-task.xml)
  add_custom_command(OUTPUT ${task_file}
    COMMAND sh ${exfilter_packaging_dir}/to-utf16.sh ${task_source} ${task_file}
    DEPENDS ${task_source} ${exfilter_packaging_dir}/to-utf16.sh VERBATIM)
  add_custom_target(exfilter_task_file ALL DEPENDS ${task_file})
  install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt ${task_file}
    DESTINATION .)
  # Ready where the guide puts it, C:\Exchange: out\ is there too.
  exfilter_install_example(examples/exchange)
  install(DIRECTORY DESTINATION examples/exchange/out)

  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(exfilter_windows_suffix win64)
  else()
    set(exfilter_windows_suffix win32)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${exfilter_windows_suffix})
else()
  install(TARGETS exfilter RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS exarc RUNTIME DESTINATION ${EXFILTER_LIBEXEC_DIR})

  # Debian wants the manual page and the changelog compressed, without a time stamp.
  set(man_page ${CMAKE_BINARY_DIR}/exfilter.1.gz)
  set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
  configure_file(man/exfilter.1 exfilter.1 @ONLY)
  add_custom_command(OUTPUT ${man_page}
    COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/exfilter.1 > ${man_page}
    DEPENDS ${CMAKE_BINARY_DIR}/exfilter.1)
  add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -9n -c ${exfilter_packaging_dir}/debian/changelog > ${changelog}
    DEPENDS ${exfilter_packaging_dir}/debian/changelog)
  add_custom_target(exfilter_compressed_docs ALL DEPENDS ${man_page} ${changelog})
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md ${exfilter_packaging_dir}/debian/copyright ${changelog}
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
  exfilter_install_example(${CMAKE_INSTALL_DOCDIR}/examples/exchange)
  install(FILES examples/exchange/set-up.sh DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/exchange)
  install(FILES
    ${exfilter_packaging_dir}/linux/exfilter.service
    ${exfilter_packaging_dir}/linux/exfilter.timer
    ${exfilter_packaging_dir}/linux/exfilter.cron
    ${exfilter_packaging_dir}/linux/exfilter.logrotate
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The long description; the short one is the project's description. CPack indents
  # the lines.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[For every receiving base named in a base list, exfilter takes the archive
prepared for that base, removes the documents, document rows and catalog
items that a rule file says this base must not receive, and packs the
result under the same name in a target directory, replacing the old
archive in one step. It is meant to run unattended from a scheduler: it
takes one argument, asks nothing, prints nothing, and reports every event
in an appended, time-stamped log in Windows-1251.
.
The package holds the program, its private archiver (on libarchive), a
manual page, a runnable example exchange, and examples for systemd, cron and
logrotate.]=])
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The exfilter developers")
set(CPACK_PACKAGE_CONTACT "The exfilter developers <exfilter@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
