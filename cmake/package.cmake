# The Debian package: `cpack -G DEB` in the build folder. Its dependencies
# are worked out from the binaries (dpkg-shlibdeps); its one maintainer
# script grants the program the capability to bind ports 80 to 89.
set(CPACK_PACKAGE_NAME ostrelin)
set(CPACK_PACKAGE_VENDOR "Corvane Systems")
set(CPACK_PACKAGE_CONTACT "Ostrelin maintainers <maintainers@ostrelin.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop web server that serves a folder to the browser")
set(CPACK_PACKAGE_DESCRIPTION "Ostrelin serves a folder as a web site on the first free port from 80 to 89,
makes a friendly host name resolve to this machine, opens the browser at it
and closes itself when that browser has gone. It sends files, lists folders,
runs CGI programs and server-side-include pages, and shows every request in
a window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# setcap for the maintainer script; the content-type table the server reads.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcap2-bin, media-types")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "perl")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
