# What `cmake --install` puts where: the program, its menu entry, icon,
# manual page and AppStream metadata, the service, and the README with the
# copyright.
# Included from the top-level CMakeLists.txt after src/app, which makes the
# `zarrikon` target.
include(GNUInstallDirs)

set(_zarrikon_root "${CMAKE_CURRENT_LIST_DIR}/..")
set(_zarrikon_out "${CMAKE_BINARY_DIR}/packaging")
set(ZARRIKON_METAINFO_ID org.example.zarrikon)

install(TARGETS zarrikon RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_zarrikon_root}/packaging/zarrikon.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_zarrikon_root}/packaging/zarrikon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The service, installed disabled, and its one file of options, which the
# package keeps as a conffile (cmake/Packaging.cmake): in /etc/default
# whatever the prefix, where the unit reads it.
install(FILES ${_zarrikon_root}/packaging/zarrikon.service DESTINATION lib/systemd/system)
install(FILES ${_zarrikon_root}/packaging/zarrikon.default
        DESTINATION /etc/default RENAME zarrikon)

# The manual page and the changelog go in compressed, as Debian keeps them.
# -n leaves the name and time out of the gzip header, so the same source
# gives the same bytes.
find_program(ZARRIKON_GZIP gzip REQUIRED)
function(zarrikon_gzip source output)
  get_filename_component(name ${output} NAME_WLE)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${_zarrikon_out}/${name}
    COMMAND ${ZARRIKON_GZIP} -9nf ${_zarrikon_out}/${name}
    DEPENDS ${source} VERBATIM)
endfunction()
zarrikon_gzip(${_zarrikon_root}/packaging/zarrikon.1 ${_zarrikon_out}/zarrikon.1.gz)
zarrikon_gzip(${_zarrikon_root}/packaging/changelog ${_zarrikon_out}/changelog.gz)
add_custom_target(zarrikon_compressed_docs ALL
  DEPENDS ${_zarrikon_out}/zarrikon.1.gz ${_zarrikon_out}/changelog.gz)
install(FILES ${_zarrikon_out}/zarrikon.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# AppStream wants a screenshot as a web URL, and the project has no web home
# to give one. Whoever publishes docs/operator-window-and-monitor.png somewhere passes its
# https URL here; without one the metadata names no screenshot.
set(ZARRIKON_SCREENSHOT_URL "" CACHE STRING
    "https URL of docs/operator-window-and-monitor.png for the AppStream metadata (empty: none)")
set(_metainfo_source ${_zarrikon_root}/packaging/${ZARRIKON_METAINFO_ID}.metainfo.xml)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_metainfo_source})
file(READ ${_metainfo_source} _metainfo)
if(ZARRIKON_SCREENSHOT_URL)
  string(REPLACE "</component>" "  <screenshots>
    <screenshot type=\"default\">
      <caption>The operator window with the link monitor beside it</caption>
      <image>${ZARRIKON_SCREENSHOT_URL}</image>
    </screenshot>
  </screenshots>
</component>" _metainfo "${_metainfo}")
endif()
set(ZARRIKON_METAINFO_FILE ${_zarrikon_out}/${ZARRIKON_METAINFO_ID}.metainfo.xml)
file(GENERATE OUTPUT ${ZARRIKON_METAINFO_FILE} CONTENT "${_metainfo}")
install(FILES ${ZARRIKON_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The README with its guides and pictures beside it, so that its links
# still hold, and the copyright and changelog in the form Debian reads.
install(FILES ${_zarrikon_root}/README.md ${_zarrikon_root}/packaging/copyright
              ${_zarrikon_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${_zarrikon_root}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

unset(_metainfo)
unset(_metainfo_source)
unset(_zarrikon_out)
unset(_zarrikon_root)
