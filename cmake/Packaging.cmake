# `cpack -G DEB` in a Release (or RelWithDebInfo) build makes
# zarrikon_<version>_<arch>.deb from what cmake/Install.cmake installs,
# under /usr. Included from the top-level CMakeLists.txt after it.
set(ZARRIKON_PACKAGE_MAINTAINER "ZARRIKON developers <zarrikon@example.org>" CACHE STRING
    "Maintainer field of the Debian package: whoever builds and hands out the package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zarrikon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ZARRIKON developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tune a CW/RTTY transceiver through the PC parallel port")
set(CPACK_PACKAGE_DESCRIPTION
    "ZARRIKON tunes a low-power CW/RTTY transceiver for the 17, 20, 30, 40 and
80 m amateur bands whose frequency synthesizer is loaded bit by bit through
the PC's parallel printer port (Linux ppdev). It offers a keypad for
frequencies, band and mode selection, stepping, presets and a calibration
trim, and can write every port access to a trace file.

With no transceiver attached it runs against a built-in simulated one.")
set(CPACK_PACKAGE_CONTACT "${ZARRIKON_PACKAGE_MAINTAINER}")
# Debian ships binaries stripped; the debug information stays in the build.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZARRIKON_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The run-time dependencies (Qt, the C++ library) are read off the binary.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The service's user is made by postinst with adduser; the conffile is the
# service's options.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(_zarrikon_debian "${CMAKE_CURRENT_LIST_DIR}/../packaging/debian")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${_zarrikon_debian}/postinst;${_zarrikon_debian}/prerm;${_zarrikon_debian}/postrm;${_zarrikon_debian}/conffiles")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
unset(_zarrikon_debian)

include(CPack)
