#!/usr/bin/env bash
# Builds the installers into dist/:
#
#   dist/corvane-VERSION-setup.exe   Windows (64-bit), an NSIS setup program: corvane.exe and
#                                    corvane-import.exe (when the Windows build has it) under
#                                    Program Files, a Start menu entry "Corvane import", an
#                                    uninstaller; silent with /S, into another folder with /D=DIR
#   dist/corvane_VERSION_amd64.deb   Debian: corvane, corvane-import and corvane-sample-edf in
#                                    /usr/bin, the desktop entry and its icon
#
# VERSION is the project's (CMakeLists.txt), the one `corvane --version` prints.
#
# Usage: scripts/package.sh [--check] [--deb | --windows]
#   --check     then test both with tests/packaging/check-packages.sh: installs the setup
#               program under Wine, and the .deb on this machine (removed again at the end)
#   --deb       only the Debian package;  --windows  only the setup program
#
# Installs what is missing with apt-get. Builds in build-package/ (programs only: no tests, no
# benchmarks), the Windows programs cross-compiled with mingw-w64 and linked statically.
# Exits non-zero on failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
work="$root/build-package"
dist="$root/dist"
jobs=2  # the machine's cores are shared: never more

check=0 deb=1 windows=1
for arg in "$@"; do
  case "$arg" in
    --check) check=1 ;;
    --deb) windows=0 ;;
    --windows) deb=0 ;;
    *) echo "usage: scripts/package.sh [--check] [--deb | --windows]" >&2; exit 2 ;;
  esac
done
if [ "$deb" -eq 0 ] && [ "$windows" -eq 0 ]; then
  echo "scripts/package.sh: --deb and --windows exclude each other; give neither for both" >&2
  exit 2
fi

step() { echo "== $*"; }

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# Programs only; `cpack` installs what is built and builds nothing more.
common=(-DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=OFF
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "${launcher[@]}")

# Whether the configured build folder $1 has a target named $2.
has_target() {
  local targets
  targets="$(cmake --build "$1" --target help 2>/dev/null)" || return 1
  grep -Eq "^\.\.\. $2( |\$)" <<<"$targets"
}

# Runs cpack with generator $2 in the build folder $1 and moves the installer into dist/.
run_cpack() {
  local build="$1" generator="$2" out="$1/cpack-out"
  rm -rf "$out"
  (cd "$build" && cpack -G "$generator" -B "$out") >"$build/cpack.log" 2>&1 || {
    tail -n 30 "$build/cpack.log" >&2
    echo "cpack -G $generator failed; the whole log is in $build/cpack.log" >&2
    return 1
  }
  mkdir -p "$dist"
  local made
  for made in "$out"/*.deb "$out"/*.exe; do
    [ -f "$made" ] || continue
    mv -f "$made" "$dist/"
    echo "made dist/$(basename "$made")"
  done
}

build_deb() {
  local build="$work/linux"
  step "building the programs for Linux"
  cmake -S "$root" -B "$build" "${common[@]}" -DCORVANE_BUILD_GUI=ON >"$work/linux.log"
  if ! has_target "$build" corvane-import; then
    echo "Qt 6 Widgets was not found: the package needs the desktop converter" >&2
    return 1
  fi
  nice -n 10 cmake --build "$build" -j"$jobs" \
    --target corvane corvane-import corvane-sample-edf >>"$work/linux.log"
  step "making the Debian package"
  run_cpack "$build" DEB
}

# The header-only libraries, as installed in /usr, seen from a Windows prefix of their own
# (/usr/include itself must never reach the cross compiler).
windows_prefix() {
  local prefix="$work/windows-prefix"
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  ln -sfn /usr/include/CLI "$prefix/include/CLI"
  ln -sfn /usr/include/nlohmann "$prefix/include/nlohmann"
  ln -sfn /usr/share/cmake/CLI11 "$prefix/share/cmake/CLI11"
  ln -sfn /usr/share/cmake/nlohmann_json "$prefix/share/cmake/nlohmann_json"
  echo "$prefix"
}

build_setup() {
  local build="$work/windows" prefix
  prefix="$(windows_prefix)"
  step "cross-building the programs for Windows"
  cmake -S "$root" -B "$build" "${common[@]}" -DCORVANE_BUILD_GUI=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCORVANE_MINGW_DEPS="$prefix" >"$work/windows.log"
  local targets=(corvane)
  if has_target "$build" corvane-import; then
    targets+=(corvane-import)
  else
    echo "(the Windows build has no corvane-import: the setup program carries corvane.exe alone)"
  fi
  nice -n 10 cmake --build "$build" -j"$jobs" --target "${targets[@]}" >>"$work/windows.log"
  local t
  for t in "${targets[@]}"; do
    if x86_64-w64-mingw32-objdump -p "$build/bin/$t.exe" |
      grep -E 'DLL Name: (libstdc|libgcc|libwinpthread)'; then
      echo "$t.exe needs a MinGW runtime DLL: it should have been linked statically" >&2
      return 1
    fi
  done
  step "making the Windows setup program"
  run_cpack "$build" NSIS
}

extra=(dpkg-dev)
if [ "$windows" -eq 1 ]; then extra+=(nsis g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64); fi
if [ "$check" -eq 1 ]; then extra+=(desktop-file-utils); fi
if [ "$check" -eq 1 ] && [ "$windows" -eq 1 ]; then extra+=(wine wine64); fi
scripts/deps.sh "${extra[@]}"

mkdir -p "$work"
if [ "$deb" -eq 1 ]; then build_deb; fi
if [ "$windows" -eq 1 ]; then build_setup; fi

if [ "$check" -eq 1 ]; then
  check_args=()
  [ "$deb" -eq 0 ] && check_args+=(--windows)
  [ "$windows" -eq 0 ] && check_args+=(--deb)
  tests/packaging/check-packages.sh "${check_args[@]}"
fi
