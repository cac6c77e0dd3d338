# The Debian packages each script needs, one list per purpose, and the installer of the
# missing ones. Sourced by run.sh (the programs only), test.sh and fuzz.sh (everything).

# To build and run dataquery-client and dataquery-mock.
DQ_RUN_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libpugixml-dev libxml2-dev libcurl4-openssl-dev libssl-dev ca-certificates
  qt6-base-dev qt6-svg-dev fonts-dejavu-core
  libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev
  qtkeychain-qt6-dev libsecret-1-0 libyaml-cpp-dev
)
# To build and run the tests and the benchmarks (openssl makes the tests' certificates; a
# private session bus with GNOME Keyring is the real Secret Service the keyring's tests use;
# junitparser reads the JUnit reports and suds the mock, as other programs do).
DQ_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev openssl libexpat1-dev
  dbus-daemon gnome-keyring python3-junitparser python3-suds
)
# To fuzz (clang's libFuzzer), lint, and build and check the Debian package.
DQ_DEVELOP_PACKAGES=(
  clang libclang-rt-14-dev clang-format clang-tidy
  help2man dpkg-dev file man-db lintian desktop-file-utils
)

# Only to run the benchmarks: wrk is the load generator's baseline (BM_LoadVsWrk, which is
# skipped without it). Installed by none of the scripts: `dq_install_missing bench`.
DQ_BENCH_PACKAGES=(wrk)

# Installs what is missing of the named lists (run, test, develop, bench); run, test and develop
# when none is named.
dq_install_missing() {
  local purposes=("$@")
  [ ${#purposes[@]} -eq 0 ] && purposes=(run test develop)
  local wanted=() purpose
  for purpose in "${purposes[@]}"; do
    case "$purpose" in
      run) wanted+=("${DQ_RUN_PACKAGES[@]}") ;;
      test) wanted+=("${DQ_TEST_PACKAGES[@]}") ;;
      develop) wanted+=("${DQ_DEVELOP_PACKAGES[@]}") ;;
      bench) wanted+=("${DQ_BENCH_PACKAGES[@]}") ;;
      *) echo "dq_install_missing: no such list: $purpose" >&2; return 2 ;;
    esac
  done
  local missing=() p
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
