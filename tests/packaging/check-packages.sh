#!/usr/bin/env bash
# Tests the installers scripts/package.sh made in dist/ (run by `scripts/package.sh --check`;
# slow, so not part of ./test.sh).
#
#   Windows  under Wine, in a Wine prefix of its own (build-package/wine): the silent install
#            into a given folder and into Program Files, the programs it puts there, the
#            installed corvane.exe's version and a conversion with it, the Start menu entry,
#            the Add/Remove Programs keys, and the silent uninstall taking all of it away.
#   Debian   the package's fields and files, its Depends, then `apt-get install` of it on this
#            machine, the installed programs from /usr/bin, and `apt-get remove` (always run
#            at the end, so nothing lingers in /usr/bin).
#
# Usage: tests/packaging/check-packages.sh [--deb | --windows]
# Exits non-zero when any check fails; prints one line per check.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"
work="$root/build-package"
dist="$root/dist"

deb=1 windows=1
case "${1:-}" in
  "") ;;
  --deb) windows=0 ;;
  --windows) deb=0 ;;
  *) echo "usage: tests/packaging/check-packages.sh [--deb | --windows]" >&2; exit 2 ;;
esac

version="$(sed -nE 's/^project\(corvane VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "no project version in CMakeLists.txt" >&2; exit 1; }

failed=0
pass() { echo "ok: $*"; }
fail() {
  echo "FAILED: $*" >&2
  failed=$((failed + 1))
}
# check "what" command...: runs the command, reports it.
check() {
  local what="$1"
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# --- Windows --------------------------------------------------------------------------------

export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# shellcheck source=scripts/wine-server.sh
. scripts/wine-server.sh

# The Windows path C:\$1 in the Wine prefix.
drive_c() { echo "$WINEPREFIX/drive_c/$1"; }

# Runs the command until it succeeds, for up to a minute (the uninstaller runs on from a copy
# of itself after its first process has ended).
within_a_minute() {
  local i
  for i in $(seq 60); do
    "$@" && return 0
    sleep 1
  done
  return 1
}

gone_within_a_minute() { within_a_minute test ! -e "$1"; }
no_start_menu_entry() { test -z "$(start_menu_entry)"; }

uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\corvane'

registry_value() {
  wine reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' |
    sed -nE "s/^ +$1 +REG_[A-Z_]+ +(.*)$/\1/p"
}

start_menu_entry() {
  find "$(drive_c ProgramData)" "$WINEPREFIX/drive_c/users" -name 'Corvane import.lnk' \
    2>/dev/null | head -n 1
}

same_text() { [ "$1" = "$2" ] || { echo "  got \"$1\", expected \"$2\"" >&2; return 1; }; }

check_setup() {
  local setup="$dist/corvane-$version-setup.exe"
  if [ ! -f "$setup" ]; then
    fail "dist/corvane-$version-setup.exe exists (run scripts/package.sh)"
    return
  fi
  local programs=(corvane.exe)
  if [ -f "$work/windows/bin/corvane-import.exe" ]; then
    programs+=(corvane-import.exe)
  else
    echo "(the Windows build has no corvane-import.exe: checking corvane.exe alone)"
  fi
  check "the setup program is a 64-bit Windows program" \
    bash -c "x86_64-w64-mingw32-objdump -f '$setup' | grep -q 'file format pei-x86-64'"

  start_wine
  local dir
  dir="$(drive_c corvane-test)"
  rm -rf "$dir"
  echo "== silent install into C:\\corvane-test"
  check "setup.exe /S /D=C:\\corvane-test ends with status 0" \
    wine "$setup" /S '/D=C:\corvane-test'
  local p
  for p in "${programs[@]}" Uninstall.exe; do
    check "C:\\corvane-test\\$p is installed" test -f "$dir/$p"
  done
  check "the installed corvane.exe prints version $version" \
    same_text "$(wine "$dir/corvane.exe" --version 2>/dev/null | tr -d '\r')" "corvane $version"
  check_installed_conversion "$dir/corvane.exe"
  check "Add/Remove Programs: DisplayVersion is $version" \
    same_text "$(registry_value DisplayVersion)" "$version"
  check "Add/Remove Programs: UninstallString names the uninstaller" \
    same_text "$(registry_value UninstallString)" '"C:\corvane-test\Uninstall.exe"'
  if [ ${#programs[@]} -gt 1 ]; then
    check "the Start menu has \"Corvane import\"" test -n "$(start_menu_entry)"
  fi

  echo "== silent uninstall"
  check "Uninstall.exe /S ends with status 0" wine "$dir/Uninstall.exe" /S
  for p in "${programs[@]}" Uninstall.exe; do
    check "the uninstaller removes $p" gone_within_a_minute "$dir/$p"
  done
  check "the uninstaller removes the installation folder" gone_within_a_minute "$dir"
  check "the uninstaller removes the Add/Remove Programs entry" \
    bash -c "! wine reg query '$uninstall_key' >/dev/null 2>&1"
  check "the uninstaller removes the Start menu entry" within_a_minute no_start_menu_entry

  echo "== silent install into the default folder"
  local default
  default="$(drive_c "Program Files/corvane")"
  check "setup.exe /S ends with status 0" wine "$setup" /S
  check "the default folder is the 64-bit Program Files" test -f "$default/corvane.exe"
  check "Uninstall.exe /S in the default folder ends with status 0" wine "$default/Uninstall.exe" /S
  check "nothing stays in C:\\Program Files\\corvane" gone_within_a_minute "$default"
  wineserver -k 2>/dev/null || true
}

# The installed corvane.exe converts the project's sample to the same bytes as the Linux
# build the Debian package came from.
check_installed_conversion() {
  local exe="$1" linux="$work/linux/bin"
  [ -x "$linux/corvane" ] && [ -x "$linux/corvane-sample-edf" ] || return 0
  local tmp
  tmp="$(mktemp -d /tmp/corvane-check.XXXXXX)"
  "$linux/corvane-sample-edf" "$tmp/sample.edf" >/dev/null
  "$linux/corvane" import --root "$tmp/root" --out "$tmp/linux.raw" "$tmp/sample.edf" >/dev/null
  wine "$exe" import --root "$tmp/root" --out "$tmp/windows.raw" "$tmp/sample.edf" \
    >/dev/null 2>&1 || true
  check "the installed corvane.exe converts to the same bytes as the Linux build" \
    cmp -s "$tmp/linux.raw" "$tmp/windows.raw"
  rm -rf "$tmp"
}

# --- Debian ---------------------------------------------------------------------------------

deb_field() { dpkg-deb -f "$1" "$2"; }

# Whether the Depends list $1 names the package $2 (with or without a version).
names_package() { [[ ", $1," == *", $2 "* || ", $1," == *", $2,"* ]]; }

check_deb() {
  local pkg
  pkg="$dist/corvane_${version}_$(dpkg --print-architecture).deb"
  if [ ! -f "$pkg" ]; then
    fail "$(basename "$pkg") exists in dist/ (run scripts/package.sh)"
    return
  fi
  echo "== $(basename "$pkg")"
  dpkg-deb -I "$pkg"
  check "Package is corvane" same_text "$(deb_field "$pkg" Package)" corvane
  check "Version is $version" same_text "$(deb_field "$pkg" Version)" "$version"
  local depends lib
  depends="$(deb_field "$pkg" Depends)"
  for lib in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6 libuuid1; do
    check "Depends names $lib" names_package "$depends" "$lib"
  done

  local listing
  listing="$(dpkg-deb -c "$pkg")"
  echo "$listing"
  local f
  for f in /usr/bin/corvane /usr/bin/corvane-import /usr/bin/corvane-sample-edf \
    /usr/share/applications/corvane-import.desktop \
    /usr/share/icons/hicolor/scalable/apps/corvane-import.svg; do
    check "the package holds $f" grep -Eq " \.$f\$" <<<"$listing"
  done

  local tmp
  tmp="$(mktemp -d /tmp/corvane-check.XXXXXX)"
  dpkg-deb -x "$pkg" "$tmp/tree"
  local desktop="$tmp/tree/usr/share/applications/corvane-import.desktop"
  if command -v desktop-file-validate >/dev/null; then
    check "the desktop entry is valid" desktop-file-validate "$desktop"
  fi
  check "the desktop entry's categories are Science;MedicalSoftware;" \
    grep -qx 'Categories=Science;MedicalSoftware;' "$desktop"
  check "the desktop entry starts corvane-import with its icon" \
    bash -c "grep -qx 'Exec=corvane-import' '$desktop' && grep -qx 'Icon=corvane-import' '$desktop'"

  if dpkg-query -W -f='${Status}' corvane 2>/dev/null | grep -q "install ok installed"; then
    fail "corvane is installed already on this machine: remove it first (apt-get remove corvane)"
    rm -rf "$tmp"
    return
  fi
  local SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  echo "== apt-get install $pkg"
  trap '$SUDO apt-get remove -y -qq corvane >/dev/null 2>&1 || true' EXIT
  check "apt-get install of the package" \
    env DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "$pkg"
  check "/usr/bin/corvane --version prints $version" \
    same_text "$(/usr/bin/corvane --version 2>&1)" "corvane $version"
  check "/usr/bin/corvane-import --version prints $version" \
    same_text "$(QT_QPA_PLATFORM=offscreen /usr/bin/corvane-import --version 2>&1)" \
    "corvane-import $version"
  check "/usr/bin/corvane-import --help prints its usage" \
    bash -c "QT_QPA_PLATFORM=offscreen /usr/bin/corvane-import --help | grep -q '^Usage: corvane-import'"
  check "the installed programs convert the sample" \
    bash -c "/usr/bin/corvane-sample-edf '$tmp/s.edf' >/dev/null &&
             /usr/bin/corvane import --root '$tmp/root' --out '$tmp/s.raw' '$tmp/s.edf' >/dev/null &&
             /usr/bin/corvane raw show '$tmp/s.raw' >/dev/null"
  echo "== apt-get remove corvane"
  check "apt-get remove of the package" \
    env DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y -qq corvane
  trap - EXIT
  for f in /usr/bin/corvane /usr/bin/corvane-import /usr/bin/corvane-sample-edf \
    /usr/share/applications/corvane-import.desktop \
    /usr/share/icons/hicolor/scalable/apps/corvane-import.svg; do
    check "the removal takes $f away" test ! -e "$f"
  done
  rm -rf "$tmp"
}

if [ "$windows" -eq 1 ]; then check_setup; fi
if [ "$deb" -eq 1 ]; then check_deb; fi

if [ "$failed" -ne 0 ]; then
  echo "$failed check(s) failed" >&2
  exit 1
fi
echo "all installer checks passed"
