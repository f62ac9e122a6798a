# Shared by scripts/run and scripts/test: installs from Debian's packages
# whatever of the named packages is missing, with one 'apt-get update' and
# only when something is missing.
ensure_packages() {
  local missing=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

# The lab adds SQLite, toml++, Boost.Math, Qt Charts and Qt Svg, and its
# statistics are checked against SciPy. qt6-translations-l10n: the toolkit's
# own texts (the fields' context menus) in Polish; the window starts without
# it too.
BUILD_PACKAGES=(cmake ninja-build g++ libgtest-dev libbenchmark-dev qt6-base-dev pkg-config libsqlite3-dev
                libtomlplusplus-dev libboost-math-dev libcli11-dev qt6-charts-dev qt6-svg-dev python3-scipy
                qt6-translations-l10n)
# What scripts/package needs beyond the build: help2man for the manual pages,
# dpkg-dev for dpkg-shlibdeps and dpkg-buildflags, file for CPack's search
# of the executables.
PACKAGE_PACKAGES=(help2man dpkg-dev file)
