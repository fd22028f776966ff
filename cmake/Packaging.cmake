# Quillvane: the Debian package, built by `cpack -G DEB` in a build folder: qvane, qvcat, the
# menu launcher, entry and icon, the AppStream data and the manual pages under /usr, with the
# package's copyright and changelog. Its dependencies are found by dpkg-shlibdeps.
#
# The package holds only the default install component (the programs in bin and the desktop
# files) and the package's own documentation. The "quillvane" component is the per-user
# installation that qvdrop removes; it registers a user while it installs, so it never goes
# into a system package.

# The Debian revision comes from the newest changelog entry, "quillvane (3.0-1) ...".
set(QV_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/desktop/debian)
file(STRINGS ${QV_DEBIAN_DIR}/changelog qv_changelog_head LIMIT_COUNT 1)
if(NOT qv_changelog_head MATCHES "^quillvane \\(([^)-]+)-([^)]+)\\)")
  message(FATAL_ERROR "desktop/debian/changelog: the first line names no version")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(WARNING "desktop/debian/changelog's newest entry is for ${CMAKE_MATCH_1}, the "
                  "project is ${PROJECT_VERSION}: add an entry for it")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})

set(CPACK_PACKAGE_NAME quillvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Halvgrim)
set(CPACK_PACKAGE_CONTACT "Halvgrim <halvgrim@quillvane.example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://quillvane.example.org/)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "disk catalog to browse and search your disks offline")
# One paragraph a line break apart, lines kept short for the control file.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Quillvane walks a disk (a partition, a USB stick, a CD, a network share)\n"
    "and writes the full path of every folder and file, and of every member\n"
    "of its ZIP, LZH, RAR, ARJ, TAR and GZIP archives, into one plain-text\n"
    "catalog per disk. With the disk put away, you browse the catalogs folder\n"
    "by folder, search all of them at once for several words, mark repeated\n"
    "names and export any list to a file, the clipboard or the printer.\n"
    "\n"
    "This package holds the desktop program qvane and the command-line tool\n"
    "qvcat.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Debian's own documentation of the package, installed only into the package.
set(qv_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${QV_DEBIAN_DIR}/changelog changelog.Debian
  COMMAND ${QV_GZIP} -9nf changelog.Debian
  DEPENDS ${QV_DEBIAN_DIR}/changelog
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/debian
  VERBATIM)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/debian)
add_custom_target(qv_debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz)
install(FILES ${QV_DEBIAN_DIR}/copyright ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
        DESTINATION ${qv_doc_dir} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${QV_DEBIAN_DIR}/lintian-overrides RENAME ${CPACK_PACKAGE_NAME}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT debian EXCLUDE_FROM_ALL)

include(CPack)
