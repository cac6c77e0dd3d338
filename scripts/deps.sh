# Installs the Debian packages that the build, the tests, the program and its package need,
# when any of them is missing. Sourced by run.sh and test.sh.
DQ_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libpugixml-dev libcurl4-openssl-dev libssl-dev ca-certificates
  qt6-base-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev
  openssl clang libclang-rt-14-dev clang-format clang-tidy
  help2man dpkg-dev file man-db lintian desktop-file-utils
)

dq_install_missing() {
  local missing=()
  for p in "${DQ_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
