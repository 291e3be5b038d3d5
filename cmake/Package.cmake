# Installation and the Debian package (cmake --build build --target package).
# The program lands on the PATH, what it only reads in <prefix>/share/pelquin, and
# the desktop entry, icon and AppStream metadata where desktops look for them.
set(PELQUIN_APP_ID com.tarvo.Pelquin)

install(TARGETS pelquin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/reports DESTINATION ${CMAKE_INSTALL_DATADIR}/pelquin
        FILES_MATCHING PATTERN "*.rpt")
install(FILES ${CMAKE_SOURCE_DIR}/data/InitScript.sql ${CMAKE_SOURCE_DIR}/data/Upgrade.sql ${CMAKE_SOURCE_DIR}/data/Rights.sql
        DESTINATION ${CMAKE_INSTALL_DATADIR}/pelquin/data)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${PELQUIN_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${PELQUIN_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
configure_file(${CMAKE_SOURCE_DIR}/packaging/${PELQUIN_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/${PELQUIN_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${PELQUIN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian's own checks (lintian) want a real address here: it goes into the package,
# its changelog and its copyright file.
set(PELQUIN_MAINTAINER "Pelquin Team <pelquin@example.org>" CACHE STRING
    "The package's maintainer: a name and a mail address")
# The manual page and the changelog go in compressed as Debian's tools would do it
# (gzip -9n: the same bytes whenever they are built).
set(pelquin_doc_dir ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_SOURCE_DIR}/packaging/pelquin.1.in ${pelquin_doc_dir}/pelquin.1 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${pelquin_doc_dir}/changelog @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright ${pelquin_doc_dir}/copyright @ONLY)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
foreach(doc pelquin.1 changelog)
  add_custom_command(OUTPUT ${pelquin_doc_dir}/${doc}.gz
    COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${pelquin_doc_dir}/${doc} > ${pelquin_doc_dir}/${doc}.gz
    DEPENDS ${pelquin_doc_dir}/${doc}
    COMMENT "Compressing ${doc}")
  list(APPEND pelquin_docs ${pelquin_doc_dir}/${doc}.gz)
endforeach()
add_custom_target(pelquin_docs ALL DEPENDS ${pelquin_docs})
install(FILES ${pelquin_doc_dir}/pelquin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# A native package (no upstream apart from it): changelog.gz, not changelog.Debian.gz.
install(FILES ${pelquin_doc_dir}/changelog.gz ${pelquin_doc_dir}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME pelquin)
# Stripped as dh_strip does: without the compiler's notes, which lintian counts as
# unneeded sections.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note --strip-unneeded
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/pelquin\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelquin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${PELQUIN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cheque-book orders for bank branches")
set(CPACK_PACKAGE_DESCRIPTION "Branch staff enter cheque-book orders for account holders, officers authorise
them, and the branch sends them to the security printer as an order file.
Imports, deliveries, the registers of branches and clients, users and
privileges with an audit trail, and reports, on one MariaDB database shared by
every workstation.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The linked libraries (Qt) are found by dpkg-shlibdeps; what the program loads or
# draws with at run time is named here: the MariaDB client and libxlsxwriter (loaded
# at their first use), Qt's MySQL driver, the desktop platform plugins and the
# fonts of the reports.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libmariadb3, libxlsxwriter4, libqt6sql6-mysql, qt6-qpa-plugins, fonts-dejavu-core, fonts-dejavu-extra")
# The spreadsheet export and the e-mail drafts are handed to the desktop's opener,
# xdg-open; nothing else is run.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
