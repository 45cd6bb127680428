# Installation, the manual page, the build identification and the Debian package.
include(GNUInstallDirs)

# The manual page carries the project's version and the date of the commit it was built from,
# so two builds of the same sources give the same page.
find_package(Git QUIET)
set(REFOLDER_MANUAL_DATE "")
if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} log -1 --format=%cs
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE REFOLDER_MANUAL_DATE
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
endif()
if(NOT REFOLDER_MANUAL_DATE)
  # Honours SOURCE_DATE_EPOCH when it is set.
  string(TIMESTAMP REFOLDER_MANUAL_DATE "%Y-%m-%d" UTC)
endif()
set(REFOLDER_MANUAL ${PROJECT_BINARY_DIR}/man/refolder.1)
configure_file(${PROJECT_SOURCE_DIR}/man/refolder.1.in ${REFOLDER_MANUAL} @ONLY)
set(REFOLDER_MAIL_MANUAL ${PROJECT_BINARY_DIR}/man/refolder-mail.1)
configure_file(${PROJECT_SOURCE_DIR}/man/refolder-mail.1.in ${REFOLDER_MAIL_MANUAL} @ONLY)

# The binary names its version and commit in a "@(#)" string for what(1) and strings(1). The
# program never prints it: the banner is the DOS program's and stays as it was. The string is
# rewritten at every build, but only touched when the commit changed.
set(REFOLDER_BUILD_ID_SOURCE ${PROJECT_BINARY_DIR}/generated/build_id.cpp)
add_custom_target(refolder_build_id
  COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DTEMPLATE=${PROJECT_SOURCE_DIR}/cmake/build_id.cpp.in
    -DOUTPUT=${REFOLDER_BUILD_ID_SOURCE}
    -DVERSION=${PROJECT_VERSION}
    -DGIT_EXECUTABLE=${GIT_EXECUTABLE}
    -P ${PROJECT_SOURCE_DIR}/cmake/build_id.cmake
  BYPRODUCTS ${REFOLDER_BUILD_ID_SOURCE}
  COMMENT "Identifying the build"
  VERBATIM)
target_sources(refolder PRIVATE ${REFOLDER_BUILD_ID_SOURCE})
add_dependencies(refolder refolder_build_id)
target_sources(refolder-mail PRIVATE ${REFOLDER_BUILD_ID_SOURCE})
add_dependencies(refolder-mail refolder_build_id)

# cpack packages what was built instead of building the whole tree (tests included) first; the
# "package" target still builds everything before it packages.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/packaging_windows.cmake)
  return()
endif()
install(TARGETS refolder refolder-mail RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${REFOLDER_MANUAL} ${REFOLDER_MAIL_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md docs/check.md docs/formats.md docs/usage.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(REFOLDER_PACKAGE_MAINTAINER
    "refolder maintainers <maintainers@users.noreply.c-seed-196475be.example>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME refolder)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${REFOLDER_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert OLX saved mail folders to SPEED 1.40 folders")
# One line of the package's long description each, as dpkg shows them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "refolder converts mail folders saved by the OLX offline mail reader (.sav"
  "files) into the message text (.cnf) and index (.idx) files of the SPEED 1.40"
  "offline mail reader, adding the messages behind those already there. Every"
  "file it writes, and every line it prints, is byte for byte what the DOS"
  "program of the same name wrote. refolder-mail reads both kinds of folder"
  "back, lists and shows their messages.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME refolder)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${REFOLDER_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps names the libraries the binary really links; without it (no dpkg-dev), the
# libraries that a build with Debian 12's GCC needs.
find_program(REFOLDER_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(REFOLDER_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 11)")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
