# Installs the build in BUILD_DIR into the scratch prefix PREFIX and checks
# that every program of PROGRAMS is in bin/ with its manual page (MANUALS:
# ON when help2man made them), the window's desktop entry and icon (WINDOW),
# and the copyright, the changelog and the solver protocol in
# share/doc/learnsched/. Then runs the
# installed learnsched-cli --version, which must name VERSION.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DPROGRAMS=a,b -DMANUALS=ON -DWINDOW=ON
#         -DVERSION=... [-DDESKTOP_FILE_VALIDATE=...] -P check_install.cmake
string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

set(expected share/doc/learnsched/copyright share/doc/learnsched/changelog.gz
             share/doc/learnsched/solver-protocol.md)
foreach(program IN LISTS PROGRAMS)
  list(APPEND expected bin/${program})
  if(MANUALS)
    list(APPEND expected share/man/man1/${program}.1.gz)
  endif()
endforeach()
if(WINDOW)
  list(APPEND expected share/applications/learnsched.desktop
                       share/icons/hicolor/scalable/apps/learnsched.svg
                       share/man/man1/learnsched.1.gz)
endif()
set(missing)
foreach(file IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${file})
    list(APPEND missing ${file})
  endif()
endforeach()
if(missing)
  file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
  list(JOIN missing "\n  " missing)
  list(JOIN installed "\n  " installed)
  message(FATAL_ERROR "not installed:\n  ${missing}\ninstalled:\n  ${installed}")
endif()

if(WINDOW AND DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${PREFIX}/share/applications/learnsched.desktop
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "desktop-file-validate:\n${output}")
  endif()
endif()

foreach(program IN LISTS PROGRAMS)
  if(program STREQUAL "learnsched")
    continue()  # the window takes no command line
  endif()
  execute_process(COMMAND ${PREFIX}/bin/${program} --version
                  RESULT_VARIABLE result OUTPUT_VARIABLE output)
  if(NOT result EQUAL 0 OR NOT output MATCHES "^${program} ${VERSION}\n")
    message(FATAL_ERROR "installed ${program} --version (exit ${result}) does not begin with "
                        "'${program} ${VERSION}':\n${output}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
