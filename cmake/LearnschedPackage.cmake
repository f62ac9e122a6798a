# The Debian package, made by `cpack -G DEB` in a build folder (scripts/package
# does it with Debian's build flags). Everything `cmake --install` installs goes
# into it; its library dependencies come from dpkg-shlibdeps.

set(LEARNSCHED_PACKAGE_MAINTAINER "learnsched developers <learnsched@example.org>"
    CACHE STRING "Maintainer field of the Debian package: name <address>")

# The newest entry of the package's changelog names the version it describes:
# a new project version needs its changelog entry first.
file(STRINGS ${PROJECT_SOURCE_DIR}/data/debian/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^learnsched \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "data/debian/changelog begins with '${changelog_head}', "
                      "not with an entry for version ${PROJECT_VERSION}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME learnsched)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${LEARNSCHED_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
# Installed files carry no symbol tables, and the folders the package makes
# are 0755 whatever the umask of the build.
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# learnsched_0.1_amd64.deb: a native package, its version the project's.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries alone do not bring the platform plugins, without which the
# window cannot open on a desktop (libqt6gui6 only recommends them). The
# lab's figures name Liberation Sans, so that they look the same wherever
# they are drawn.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation2")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "workbench for scheduling jobs on one machine with a learning effect")
# CPack puts the summary above this as the first line of the description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Sequences 6 to 20 jobs on a single machine whose operator learns as work
proceeds, and tunes a genetic algorithm against exact reference values. Four
methods stand side by side: a ratio heuristic, a genetic algorithm, a hybrid
of it with a swap descent, and complete enumeration, which gives the exact
optimum. Every value is computed with a fixed rounding and the random source
is never seeded, so results reproduce to the last bit.
.
The package holds the window (learnsched, in Polish), the headless driver
learnsched-cli, which replays the window's actions for scripted experiments,
and the tuning lab learnsched-lab, which runs experiments with the genetic
algorithm over many instances and configurations, stores them, and reports
them with statistical tests and plots.")

include(CPack)
