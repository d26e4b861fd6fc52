# Builds the Debian package with cpack and checks it: its name and control
# fields, that shlibdeps filled in the run-time dependencies, the files it
# holds, lintian's verdict (errors fail, warnings are shown), and that the
# program unpacked from it answers --version and --help.
# Called by CTest as
#   cmake -DCPACK=<cpack> -DCONFIG=<CPackConfig.cmake> -DWORK_DIR=<dir>
#         -DVERSION=<project version> -DPROGRAM=<built zarrikon>
#         -DSOURCE_DIR=<source tree> -DMETAINFO_ID=<id> -P deb.cmake
cmake_minimum_required(VERSION 3.25)

function(fail message)
  message(FATAL_ERROR "${message}")
endfunction()

# Runs a command that must succeed; its stdout lands in `out_var`.
function(run out_var)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err TIMEOUT 300)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    fail("${command}: exit code ${rc}\n${out}${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

set(missing "")
foreach(tool dpkg dpkg-deb dpkg-shlibdeps file gzip lintian)
  find_program(path_${tool} ${tool})
  if(NOT path_${tool})
    list(APPEND missing ${tool})
  endif()
endforeach()
if(missing)
  string(REPLACE ";" ", " missing "${missing}")
  message("SKIPPED: ${missing} not installed (scripts/deps.sh installs them)")
  return()
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
run(out ${CPACK} --config ${CONFIG} -G DEB -B ${WORK_DIR})

run(arch dpkg --print-architecture)
string(STRIP "${arch}" arch)
set(deb "${WORK_DIR}/zarrikon_${VERSION}_${arch}.deb")
file(GLOB debs "${WORK_DIR}/*.deb")
if(NOT debs STREQUAL deb)
  fail("expected ${deb} alone, cpack made: ${debs}")
endif()

foreach(field_value IN ITEMS "Package=zarrikon" "Version=${VERSION}" "Section=hamradio"
                             "Architecture=${arch}")
  string(REPLACE "=" ";" field_value "${field_value}")
  list(GET field_value 0 field)
  list(GET field_value 1 expected)
  run(value dpkg-deb -f ${deb} ${field})
  string(STRIP "${value}" value)
  if(NOT value STREQUAL expected)
    fail("${field}: '${value}', expected '${expected}'")
  endif()
endforeach()
# Read off the binary by dpkg-shlibdeps; nothing in the build names them.
run(depends dpkg-deb -f ${deb} Depends)
foreach(library libc6 libstdc\\+\\+6 libqt6core6 libqt6gui6 libqt6widgets6)
  if(NOT depends MATCHES "(^|, )${library} \\(>= [^)]+\\)")
    fail("Depends lacks ${library}: ${depends}")
  endif()
endforeach()

if(NOT depends MATCHES "(^|, )adduser(,|$)")
  fail("Depends lacks adduser, which postinst uses: ${depends}")
endif()

set(root "${WORK_DIR}/root")
run(out dpkg-deb -x ${deb} ${root})
set(doc usr/share/doc/zarrikon)
foreach(file usr/bin/zarrikon usr/share/applications/zarrikon.desktop
             usr/share/icons/hicolor/scalable/apps/zarrikon.svg
             usr/share/man/man1/zarrikon.1.gz usr/share/metainfo/${METAINFO_ID}.metainfo.xml
             ${doc}/copyright ${doc}/changelog.gz ${doc}/README.md
             ${doc}/docs/operator-window-and-monitor.png ${doc}/docs/operator-window-labelled.png
             ${doc}/docs/operator.md ${doc}/docs/network.md ${doc}/docs/hardware.md
             ${doc}/docs/tracing.md ${doc}/docs/building.md
             usr/lib/systemd/system/zarrikon.service etc/default/zarrikon)
  if(NOT EXISTS "${root}/${file}")
    fail("the package lacks /${file}")
  endif()
endforeach()
file(READ "${root}/usr/share/applications/zarrikon.desktop" desktop)
if(NOT desktop MATCHES "\nName=Run on /dev/parport0\nExec=zarrikon --port /dev/parport0 --remember\n")
  fail("the menu entry lacks its 'Run on /dev/parport0' action:\n${desktop}")
endif()
# The service: its options a conffile, its user made on install, and the
# unit left disabled (no "enable" but in the branch for an enabled one).
set(control "${WORK_DIR}/control")
run(out dpkg-deb -e ${deb} ${control})
file(READ "${control}/conffiles" conffiles)
if(NOT conffiles STREQUAL "/etc/default/zarrikon\n")
  fail("conffiles: '${conffiles}'")
endif()
file(READ "${control}/postinst" postinst)
if(NOT postinst MATCHES "adduser --quiet --system --group --home /var/lib/zarrikon"
   OR NOT postinst MATCHES "deb-systemd-helper update-state zarrikon.service")
  fail("postinst does not make the service's user or leave the unit disabled:\n${postinst}")
endif()
file(READ "${root}/usr/lib/systemd/system/zarrikon.service" unit)
file(READ "${SOURCE_DIR}/packaging/zarrikon.service" source_unit)
if(NOT unit STREQUAL source_unit)
  fail("the packaged unit is not packaging/zarrikon.service")
endif()
run(page gzip -dc ${root}/usr/share/man/man1/zarrikon.1.gz)
file(READ "${SOURCE_DIR}/packaging/zarrikon.1" source_page)
if(NOT page STREQUAL source_page)
  fail("the packaged manual page is not packaging/zarrikon.1")
endif()
# The changelog's latest entry is this version: bumping the project version
# asks for an entry.
run(changelog gzip -dc ${root}/${doc}/changelog.gz)
string(REPLACE "." "\\." version_pattern "${VERSION}")
if(NOT changelog MATCHES "^zarrikon \\(${version_pattern}\\) ")
  string(REGEX MATCH "^[^\n]*" first "${changelog}")
  fail("packaging/changelog begins '${first}', not with version ${VERSION}")
endif()

# The unpacked program runs and is the one that was built.
string(REGEX MATCH "^[0-9]+\\.[0-9]+" short_version "${VERSION}")
run(out ${root}/usr/bin/zarrikon --version)
if(NOT out STREQUAL "zarrikon ${short_version}\n")
  fail("--version of the unpacked program: '${out}'")
endif()
run(help ${root}/usr/bin/zarrikon --help)
run(built_help ${PROGRAM} --help)
if(NOT help MATCHES "^Usage: zarrikon" OR NOT help STREQUAL built_help)
  fail("--help of the unpacked program:\n${help}\nthat of the build:\n${built_help}")
endif()

execute_process(COMMAND lintian --fail-on error ${deb}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
message("lintian: exit code ${rc}\n${out}${err}")
if(NOT rc EQUAL 0)
  fail("lintian found errors in ${deb}")
endif()
