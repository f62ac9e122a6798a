# What `cmake --install` and the Debian package put where, and the manual
# pages generated from the programs' own --help and --version.
include(GNUInstallDirs)

find_program(LEARNSCHED_HELP2MAN help2man)
find_program(LEARNSCHED_GZIP gzip)
if(NOT LEARNSCHED_HELP2MAN)
  message(STATUS "help2man not found: the manual pages of the command-line programs are not made")
endif()

# The project's version for the programs' --version, as
# `learnsched::kVersion` from "app/version.h".
configure_file(${PROJECT_SOURCE_DIR}/src/app/version.h.in
               ${PROJECT_BINARY_DIR}/generated/app/version.h @ONLY)
add_library(learnsched_version INTERFACE)
target_include_directories(learnsched_version INTERFACE ${PROJECT_BINARY_DIR}/generated)

add_custom_target(learnsched_manuals ALL)

# Installs gzip -9n of FILE as DESTINATION/NAME.gz: Debian wants manual pages
# and changelogs compressed, without a time stamp in the header so that two
# builds give the same bytes.
function(learnsched_install_gzipped file name destination)
  set(work ${PROJECT_BINARY_DIR}/gzipped/${name})
  add_custom_command(
    OUTPUT ${work}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${file} ${work}
    COMMAND ${LEARNSCHED_GZIP} -9nf ${work}
    DEPENDS ${file}
    COMMENT "Compressing ${name}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "learnsched_gz_${name}" target)
  add_custom_target(${target} DEPENDS ${work}.gz)
  add_dependencies(learnsched_manuals ${target})
  install(FILES ${work}.gz DESTINATION ${destination})
endfunction()

# learnsched_install_program(TARGET [MANUAL "what it does, in one line"] [DESTINATION DIR])
#
# Installs the executable TARGET in bin/ (or DIR). With MANUAL, makes its manual page
# (section 1) at build time with help2man from `TARGET --help` and
# `TARGET --version`, MANUAL being the line of its NAME section, and installs
# it. The program's --version prints "TARGET VERSION" on its first line.
# Sections the help does not give (SYNOPSIS, SEE ALSO, ...) come from
# data/man/TARGET.h2m, if there is one, in help2man's include format. The
# program runs on Qt's offscreen platform, so a build without a display can
# make the page of one that uses Qt, and in a UTF-8 locale, so that help
# texts in Polish keep their letters.
function(learnsched_install_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MANUAL;DESTINATION" "")
  if(NOT arg_DESTINATION)
    set(arg_DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${arg_DESTINATION})
  # A stripped install (the package's) also drops the compilers' notes in
  # .comment, as Debian's own packages do.
  if(CMAKE_STRIP)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${arg_DESTINATION}/$<TARGET_FILE_NAME:${target}>\"
          COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endif()
  if(NOT arg_MANUAL OR NOT LEARNSCHED_HELP2MAN)
    return()
  endif()
  set(page ${PROJECT_BINARY_DIR}/man/${target}.1)
  set(include ${PROJECT_SOURCE_DIR}/data/man/${target}.h2m)
  set(include_option)
  set(include_file)
  if(EXISTS ${include})
    set(include_option --include=${include})
    set(include_file ${include})
  endif()
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            ${LEARNSCHED_HELP2MAN} --no-info --locale=C.UTF-8 --section=1 --name=${arg_MANUAL}
            ${include_option} --output=${page} $<TARGET_FILE:${target}>
    DEPENDS ${target} ${include_file}
    COMMENT "Making the manual page of ${target} from its --help"
    VERBATIM)
  learnsched_install_gzipped(${page} ${target}.1 ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
