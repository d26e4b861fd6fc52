# What `cmake --install` puts where: the program, its menu entry and its
# icon, and the README. Included from the top-level CMakeLists.txt
# after src/app, which makes the `zarrikon` target.
include(GNUInstallDirs)

set(_zarrikon_root "${CMAKE_CURRENT_LIST_DIR}/..")

install(TARGETS zarrikon RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_zarrikon_root}/packaging/zarrikon.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_zarrikon_root}/packaging/zarrikon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The README with its pictures beside it, so that its links still hold.
install(FILES ${_zarrikon_root}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${_zarrikon_root}/docs/operator-window-and-monitor.png
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

unset(_zarrikon_root)
