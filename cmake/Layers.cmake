# zarrikon_public_headers(<target> <folder> <header>...)
#
# Each layer's library exposes only the headers it lists, as <folder>/<header>,
# through an include folder of its own in the build tree. A target sees the
# headers of the libraries it links and nothing else, so an include against
# the direction of the layers does not build, and a layer's private headers
# (included by its own sources by their bare name) stay private.
function(zarrikon_public_headers target folder)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header IN LISTS ARGN)
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${folder}/${header} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# zarrikon_qt_precompiled(<target>)
#
# Qt's widget headers, read once for the whole target rather than once per
# source: they are most of the compile time of a source that draws a window.
# Qt and the standard library only, never a header of the project, so the
# layers above stay as they are.
function(zarrikon_qt_precompiled target)
  target_precompile_headers(${target} PRIVATE
    <QAccessible> <QApplication> <QEvent> <QLabel> <QObject> <QPainter> <QPushButton>
    <QString> <QStringList> <QTimer> <QWidget>
    <functional> <memory> <optional> <string> <vector>)
endfunction()
