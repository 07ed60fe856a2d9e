# What `cmake --install` puts under the prefix, in the usual layout: the
# program in bin/, the SSI program it falls back to in libexec/ostrelin/, and
# the manual pages.
include(GNUInstallDirs)

install(TARGETS ostrelin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ssi.exe RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/ostrelin)
install(FILES share/man/ostrelin.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
