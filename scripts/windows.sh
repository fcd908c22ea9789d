#!/usr/bin/env bash
# Cross-builds corvane for 64-bit Windows with mingw-w64 and runs the test suite under Wine.
#
#   scripts/windows.sh            install what is missing, build the dependencies, cross-build
#                                 with the `mingw` preset, run ctest under Wine, and check that a
#                                 conversion under Wine writes the same bytes as the Linux build,
#                                 and drive the desktop converter corvane-import.exe in a
#                                 virtual X display (Xvfb, xdotool)
#   scripts/windows.sh --build    the same without running anything under Wine
#
# Compiled dependencies that Debian ships only for Linux (GoogleTest, libsoxr, and EDFlib for
# the comparison tests) are built from Debian's own source packages (`apt-get source`) into
# build-mingw-deps/prefix. Header-only ones (CLI11, nlohmann-json) are used as installed.
# Everything generated lives in build-mingw/ and build-mingw-deps/. Exits non-zero on failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
deps="$root/build-mingw-deps"
prefix="$deps/prefix"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
jobs=2  # the machine's cores are shared: never more
export WINEPREFIX="$deps/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

run_tests=1
case "${1:-}" in
  "") ;;
  --build) run_tests=0 ;;
  *) echo "usage: scripts/windows.sh [--build]" >&2; exit 2 ;;
esac

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive

step() { echo "== $*"; }
quiet_nice() { nice -n 10 "$@"; }

install_packages() {
  local packages=(
    g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev cmake pkg-config
    libcli11-dev nlohmann-json3-dev xvfb xdotool
  )
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  step "installing ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Adds deb-src entries mirroring the deb ones, so `apt-get source` can fetch Debian's sources.
enable_sources() {
  if apt-cache showsrc googletest 2>/dev/null | grep -q '^Package:'; then return 0; fi
  step "enabling Debian source packages"
  local list=/etc/apt/sources.list.d/corvane-deb-src.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -e 's/^Types:.*\bdeb\b.*$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $SUDO tee "$list" >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $SUDO tee /etc/apt/sources.list.d/corvane-deb-src.list >/dev/null
  else
    echo "No Debian package sources found in /etc/apt" >&2
    return 1
  fi
  $SUDO apt-get update -qq
}

# Fetches and unpacks Debian's source package $1 into $deps/src; prints the source folder.
fetch_source() {
  local pkg="$1"
  mkdir -p "$deps/src/$pkg"
  (
    cd "$deps/src/$pkg"
    if ! ls -d */ >/dev/null 2>&1; then
      apt-get source -qq "$pkg" >&2 || exit 1
    fi
  ) || return 1
  ls -d "$deps/src/$pkg"/*/ | head -n 1
}

cmake_dep() {
  local name="$1" src="$2"
  shift 2
  quiet_nice cmake -S "$src" -B "$deps/build/$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCORVANE_MINGW_DEPS="$prefix" "$@" >"$deps/build/$name.log"
  quiet_nice cmake --build "$deps/build/$name" -j"$jobs" >>"$deps/build/$name.log"
  cmake --install "$deps/build/$name" >>"$deps/build/$name.log"
}

build_googletest() {
  [ -f "$deps/stamp/googletest" ] && return 0
  step "building GoogleTest for Windows"
  local src
  src="$(fetch_source googletest)"
  cmake_dep googletest "$src" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  touch "$deps/stamp/googletest"
}

build_soxr() {
  [ -f "$deps/stamp/libsoxr" ] && return 0
  step "building libsoxr for Windows"
  local src
  src="$(fetch_source libsoxr)"
  cmake_dep libsoxr "$src" -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF \
    -DWITH_LSR_BINDINGS=OFF
  # libsoxr installs no pkg-config file on Windows; the project finds it through one.
  local version
  version="${src%/}"
  version="${version##*-}"  # the source folder is libsoxr-<version>
  mkdir -p "$prefix/lib/pkgconfig"
  cat >"$prefix/lib/pkgconfig/soxr.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: soxr
Description: High quality, one-dimensional sample-rate conversion library
Version: ${version:-0.1.3}
Libs: -L\${libdir} -lsoxr
Cflags: -I\${includedir}
EOF
  touch "$deps/stamp/libsoxr"
}

# EDFlib is one C file and a header; the tests use it as an independent writer of EDF files.
# Optional: without it the tests that need it are left out of the Windows build.
build_edflib() {
  [ -f "$deps/stamp/edflib" ] && return 0
  step "building EDFlib for Windows"
  local src
  if ! src="$(fetch_source edflib)" || [ ! -f "$src/edflib.c" ]; then
    echo "warning: Debian's edflib source is not available; tests that use EDFlib are skipped"
    rm -rf "$deps/src/edflib"
    return 0
  fi
  mkdir -p "$deps/build/edflib" "$prefix/lib" "$prefix/include"
  quiet_nice x86_64-w64-mingw32-gcc-posix -O2 -c "$src/edflib.c" -o "$deps/build/edflib/edflib.o"
  rm -f "$prefix/lib/libedf.a"
  x86_64-w64-mingw32-gcc-ar-posix rcs "$prefix/lib/libedf.a" "$deps/build/edflib/edflib.o"
  cp "$src/edflib.h" "$prefix/include/"
  touch "$deps/stamp/edflib"
}

# The header-only libraries, as installed in /usr, seen from the Windows prefix: their CMake
# package files locate the headers relative to themselves, and /usr/include itself must never
# reach the cross compiler (it would shadow the Windows C library headers).
link_header_only() {
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  ln -sfn /usr/include/CLI "$prefix/include/CLI"
  ln -sfn /usr/include/nlohmann "$prefix/include/nlohmann"
  ln -sfn /usr/share/cmake/CLI11 "$prefix/share/cmake/CLI11"
  ln -sfn /usr/share/cmake/nlohmann_json "$prefix/share/cmake/nlohmann_json"
}

# shellcheck source=scripts/wine-server.sh
. scripts/wine-server.sh

# Converts the same EDF files with the same options through the Linux and the Windows build
# of `corvane import --out` and compares the RAW files byte for byte. The inputs are the
# project's sample EDF (written by both builds' generators, which must agree too) and, when the
# folder is there, the shared real EDF files.
linux="$deps/linux"  # the Linux build the Windows one is compared with

build_linux() {
  step "building the Linux corvane for the comparison"
  scripts/deps.sh
  quiet_nice cmake -S "$root" -B "$linux" -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_GUI=OFF \
    -DCORVANE_BUILD_BENCH=OFF -DCORVANE_BUILD_TESTS=OFF >"$deps/linux.log"
  quiet_nice cmake --build "$linux" -j"$jobs" --target corvane corvane-sample-edf >>"$deps/linux.log"
}

check_same_bytes() {
  step "comparing conversions of the Linux build and the Windows build under Wine"
  local work="$deps/same-bytes"
  rm -rf "$work"
  mkdir -p "$work/in" "$work/linux" "$work/windows" "$work/root-linux" "$work/root-windows"
  "$linux/bin/corvane-sample-edf" "$work/in/sample.edf" >/dev/null
  wine "$root/build-mingw/bin/corvane-sample-edf.exe" "$work/in/sample-win.edf" >/dev/null
  if ! cmp "$work/in/sample.edf" "$work/in/sample-win.edf"; then
    echo "The Windows sample EDF generator writes other bytes than the Linux one" >&2
    return 1
  fi
  local samples="${CORVANE_EDF_SAMPLES:-$root/../shared/edf-samples}"
  local shared=()
  if [ -d "$samples" ]; then
    for f in 00009578_s006_t001.edf 00009578_s002_t001.edf test_generator.edf \
      mne_test_edf_stim_channel.edf mne_test_uneven_samp.edf test_subsecond.edf; do
      [ -f "$samples/$f" ] && shared+=("$samples/$f")
    done
  else
    echo "(no shared EDF samples at $samples: comparing the project's sample only)"
  fi
  local s="$work/in/sample.edf"
  # Each case: a name, then the arguments of `corvane import` before --out.
  local cases=(
    "one|$s"
    "two|$s|$s"
    "three|$s|$s|$s"
    "four-details|$s|$s|$s|$s|--code|AB12|--name|Ann Example|--birthdate|12/31/1999|--sex|F|--comment|same bytes"
    "no-birthdate|--birthdate||$s"
    # Names and texts outside ASCII: the arguments must reach the program as typed, and the
    # recording must land under the name given.
    "Zoë Müller|$work/in/Müller é.edf|--name|Zoë Ærø|--comment|día 1"
  )
  cp "$s" "$work/in/Müller é.edf"
  local i=0
  for f in "${shared[@]}"; do
    cases+=("shared$i|$f" "shared$i-pair|$f|$s")
    i=$((i + 1))
  done
  if [ ${#shared[@]} -ge 4 ]; then
    cases+=("shared-four|${shared[0]}|${shared[1]}|${shared[2]}|${shared[3]}")
  fi

  local failed=0 compared=0 c name args
  for c in "${cases[@]}"; do
    IFS='|' read -r -a args <<<"$c"
    name="${args[0]}"
    args=("${args[@]:1}")
    local lrc=0 wrc=0
    "$linux/bin/corvane" import "${args[@]}" --root "$work/root-linux" \
      --out "$work/linux/$name.raw" >"$work/linux/$name.log" 2>&1 || lrc=$?
    wine "$root/build-mingw/bin/corvane.exe" import "${args[@]}" --root "$work/root-windows" \
      --out "$work/windows/$name.raw" >"$work/windows/$name.log" 2>&1 || wrc=$?
    if [ "$lrc" -ne "$wrc" ]; then
      echo "FAILED $name: exit status $lrc on Linux, $wrc under Wine" >&2
      failed=$((failed + 1))
    elif [ "$lrc" -eq 0 ] && ! cmp "$work/linux/$name.raw" "$work/windows/$name.raw"; then
      echo "FAILED $name: the RAW files differ" >&2
      failed=$((failed + 1))
    else
      echo "same: $name (exit status $lrc)"
    fi
    compared=$((compared + 1))
  done
  echo "$((compared - failed)) passed, $failed failed"
  [ "$failed" -eq 0 ]
}

install_packages
enable_sources
mkdir -p "$deps/stamp" "$deps/build" "$prefix"
link_header_only
build_googletest
build_soxr
build_edflib

step "cross-building with the mingw preset"
configure_args=()
if [ -n "${CORVANE_QT_MINGW:-}" ]; then
  # A Qt for MinGW (and QT_HOST_PATH to a host Qt of the same version) builds the GUI too.
  configure_args+=(-DCORVANE_BUILD_GUI=ON "-DCMAKE_PREFIX_PATH=$CORVANE_QT_MINGW")
  [ -n "${QT_HOST_PATH:-}" ] && configure_args+=("-DQT_HOST_PATH=$QT_HOST_PATH")
fi
quiet_nice cmake --preset mingw "${configure_args[@]}"
quiet_nice cmake --build --preset mingw -j"$jobs"

for exe in "$root"/build-mingw/bin/*.exe; do
  if x86_64-w64-mingw32-objdump -p "$exe" | grep -E 'DLL Name: (libstdc|libgcc|libwinpthread|libsoxr|libgtest)'; then
    echo "$exe needs a DLL that should have been linked statically" >&2
    exit 1
  fi
done

[ "$run_tests" -eq 1 ] || exit 0

# The desktop converter's windows need an X display: a virtual one, started before Wine so
# that every Wine process of the run draws on it.
start_display() {
  local n
  for n in $(seq 47 99); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >"$deps/xvfb.log" 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    local i
    for i in $(seq 1 100); do
      [ -e "/tmp/.X11-unix/X$n" ] && return 0
      sleep 0.1
    done
    echo "Xvfb did not start on :$n (see $deps/xvfb.log)" >&2
    return 1
  done
  echo "no free X display number between 47 and 99" >&2
  return 1
}

xvfb_pid=""
start_display
start_wine
trap 'wineserver -k 2>/dev/null || true' EXIT
# One Wine server and one X display for the whole run, both stopped at its end.
trap 'wineserver -k 2>/dev/null || true; kill "$xvfb_pid" 2>/dev/null || true' EXIT
step "running the tests under Wine"
ctest --preset mingw -j"$jobs"
build_linux
check_same_bytes
step "driving the desktop converter corvane-import.exe under Wine"
tests/windows/desktop.sh "$root/build-mingw/bin/corvane-import.exe" "$linux/bin/corvane" \
  "$linux/bin/corvane-sample-edf" "${CORVANE_EDF_SAMPLES:-$root/../shared/edf-samples}"

