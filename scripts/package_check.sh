#!/usr/bin/env bash
# The Debian package and the install, checked as a user would meet them: builds the package
# from a finished build, compares its files with what must be there (and so does a
# `cmake --install` to another prefix), unpacks it and runs the programs, validates the menu
# entry, renders the manual pages, checks the completion script and runs lintian.
# Usage: scripts/package_check.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
work="$build/package-check"
rm -rf "$work"
mkdir -p "$work"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$work/dataquery-client_${version}_$(dpkg --print-architecture).deb"
root="$work/root"
# Every file the package and an install hold, below the prefix.
expected_files() {
  printf '%s\n' \
    bin/dataquery-client \
    bin/dataquery-mock \
    share/applications/dataquery-client.desktop \
    share/bash-completion/completions/dataquery-client \
    share/bash-completion/completions/dataquery-mock \
    share/doc/dataquery-client/changelog.gz \
    share/doc/dataquery-client/copyright \
    share/icons/hicolor/scalable/apps/dataquery-client.svg \
    share/man/man1/dataquery-client.1.gz \
    share/man/man1/dataquery-mock.1.gz
}

passed=0
failed=0
# check NAME COMMAND...: runs one check; its output shows only when it fails.
check() {
  local name="$1" log="$work/$1.log"
  shift
  # A plain command, not an if or ||: there errexit would be off inside the check.
  local status
  set +e
  (set -e; "$@") >"$log" 2>&1
  status=$?
  set -e
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
    echo "ok   $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name"
    sed 's/^/     /' "$log"
  fi
}

same_files() {  # same_files DIR: the files below DIR are exactly the expected ones
  diff -u <(expected_files) <(cd "$1" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
}

build_package() {
  cmake --build "$build" --target dataquery-client dataquery-mock dataquery-docs
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work"
  test -f "$deb"
  dpkg-deb -x "$deb" "$root"
}

package_contents() {
  same_files "$root/usr"
  dpkg-deb -f "$deb" Depends Description
  # Dependencies read from the binaries, not listed by hand. grep reads all of its input:
  # with -q it stops at the first match, and dpkg-deb, still writing, dies of SIGPIPE, which
  # pipefail turns into a failure.
  dpkg-deb -f "$deb" Depends | grep 'libc6 (>=' >/dev/null
  dpkg-deb -f "$deb" Depends | grep 'libqt6widgets6 (>=' >/dev/null
  # Every library the programs load (libcurl, libxml2, Qt...) comes from a package the
  # Depends line names, so an install on a bare system has all of them.
  local multiarch names lib owner
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  names=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/^ *//; s/ .*//')
  for lib in $(objdump -p "$root/usr/bin/"* | awk '/NEEDED/ {print $2}' | sort -u); do
    owner=$(dpkg -S "*/$multiarch/$lib" 2>/dev/null | head -n 1 | cut -d: -f1 || true)
    [ -n "$owner" ] || { echo "no installed package holds $lib"; return 1; }
    grep -qxF "$owner" <<<"$names" || { echo "Depends lacks $owner (for $lib)"; return 1; }
  done
  # A synopsis and an extended description.
  test "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 2
  dpkg-deb -f "$deb" Description | grep 'Query Explorer' >/dev/null
  # The licence: MIT, the same text as the project's LICENSE.
  grep -qx 'License: MIT' "$root/usr/share/doc/dataquery-client/copyright"
  grep -q 'Permission is hereby granted' "$root/usr/share/doc/dataquery-client/copyright"
  grep -qx 'MIT License' LICENSE
  if file "$root/usr/bin/"* | grep 'not stripped'; then return 1; fi
}

install_to_prefix() {
  cmake --install "$build" --prefix "$work/prefix"
  same_files "$work/prefix"
}

unpacked_programs() {
  local client="$root/usr/bin/dataquery-client"
  test "$("$client" --version)" = "dataquery-client $version"
  # grep reads all of it: with -q it would stop at the first line, and a program still
  # writing a help text longer than a pipe's buffer would die of SIGPIPE.
  "$client" --help | grep '^Usage: dataquery-client' >/dev/null
  "$client" call --help | grep '^Usage: dataquery-client call' >/dev/null
  "$root/usr/bin/dataquery-mock" --help | grep '^Usage: dataquery-mock' >/dev/null
}

menu_entry() {
  local entry="$root/usr/share/applications/dataquery-client.desktop"
  desktop-file-validate "$entry"
  grep -qx 'Exec=dataquery-client' "$entry"
  grep -qx 'Icon=dataquery-client' "$entry"
  grep -qx 'Categories=.*Development;.*' "$entry"
  grep -qx 'Categories=.*Network;.*' "$entry"
}

manual_pages() {
  local page text
  for page in "$root"/usr/share/man/man1/*.1.gz; do
    # Any warning of man or groff fails the check.
    LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$page" >/dev/null 2>"$work/man.err"
    if [ -s "$work/man.err" ]; then cat "$work/man.err"; return 1; fi
  done
  # Every option the programs list is on their page, with the sections --help lacks.
  for program in dataquery-client dataquery-mock; do
    text=$(LC_ALL=C MANWIDTH=1000 man -l "$root/usr/share/man/man1/$program.1.gz")
    for section in SYNOPSIS DESCRIPTION ENVIRONMENT 'EXIT STATUS' FILES 'SEE ALSO'; do
      grep -qx "$section" <<<"$text" || { echo "$program(1) has no $section"; return 1; }
    done
    local helps=("$("$root/usr/bin/$program" --help)")
    [ "$program" = dataquery-client ] &&
      helps+=("$("$root/usr/bin/$program" call --help)" "$("$root/usr/bin/$program" explore --help)")
    [ "$program" = dataquery-client ] &&
      helps+=("$("$root/usr/bin/$program" diff --help)" "$("$root/usr/bin/$program" clone --help)")
    for option in $(printf '%s\n' "${helps[@]}" | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u); do
      grep -qF -- "$option" <<<"$text" || { echo "$program(1) lacks $option"; return 1; }
    done
    # So is every environment variable the help names, in ENVIRONMENT.
    local environment
    environment=$(sed -n '/^ENVIRONMENT$/,/^[A-Z]/p' <<<"$text")
    for variable in $(printf '%s\n' "${helps[@]}" | grep -oE 'env [A-Z_]+' | cut -c5- | sort -u); do
      grep -qw -- "$variable" <<<"$environment" || { echo "$program(1) lacks $variable"; return 1; }
    done
  done
  text=$(LC_ALL=C MANWIDTH=1000 man -l "$root/usr/share/man/man1/dataquery-client.1.gz")
  grep -qx 'SETTINGS' <<<"$text"
  grep -qx 'EXPLORE COMMAND' <<<"$text"
  grep -q 'Usage: dataquery-client explore' <<<"$text"
  grep -qx 'DIFF COMMAND' <<<"$text"
  grep -qx 'CLONE COMMAND' <<<"$text"
}

completion_script() {
  local completions="$root/usr/share/bash-completion/completions" program
  for program in dataquery-client dataquery-mock; do
    bash -n "$completions/$program"
    # shellcheck source=/dev/null
    bash -c 'source "$1" && complete -p "$2"' _ "$completions/$program" "$program"
  done
  grep -qw explore "$completions/dataquery-client"
  grep -qw -- --password-type "$completions/dataquery-mock"
}

run_lintian() {
  lintian --fail-on error --display-info "$deb"
}

check package build_package
if [ -f "$deb" ]; then
  check contents package_contents
  check install install_to_prefix
  check programs unpacked_programs
  check menu-entry menu_entry
  check manual-pages manual_pages
  check completion completion_script
  check lintian run_lintian
fi
echo "packaging: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
