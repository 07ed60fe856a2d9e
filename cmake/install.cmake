# What `cmake --install` puts under the prefix, in the usual layout: the
# program in bin/, the SSI program it falls back to in libexec/ostrelin/, the
# desktop entry, the icons, the AppStream metadata and the manual page; and
# the Debian package that `cpack -G DEB` makes of them.
include(GNUInstallDirs)

set(OSTRELIN_APP_ID com.corvanesystems.Ostrelin)

install(TARGETS ostrelin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ssi.exe RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/ostrelin)
install(FILES share/man/ostrelin.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES share/applications/${OSTRELIN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES share/metainfo/${OSTRELIN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The icons, drawn by scripts/draw_icon.py.
install(DIRECTORY share/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

include(cmake/package.cmake)
