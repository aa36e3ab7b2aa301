#!/bin/bash
# The launcher run from a Downloads-like folder where a web page has left DLLs
# named like Windows' own: none of them may ever be loaded. The real
# vellomir.exe is copied into a fresh folder beside a marker DLL planted under
# each name; Wine is told to prefer a native DLL for those names, so any load
# that looks in the folder takes the planted one, which leaves
# "<name>.loaded" beside itself. Checked: --version, --dry-run, a launch
# (stand-in Edge) and the notice box (private prefix and X server).
#
#   dll-planting.sh VELLOMIR_EXE PLANTED_DLL FAKE_BROWSER_EXE BUILD_DIR
#
# The launcher is started from inside the folder, as Explorer does on a
# double-click, so the folder is both the program's and the current one.
set -euo pipefail

vellomir=$(realpath "$1") planted=$(realpath "$2") fake=$(realpath "$3") build=$4
: "${VELLOMIR_WINEPREFIX:?VELLOMIR_WINEPREFIX names the Wine prefix to use}"

# Names the launcher's process loads at some point under Wine (WINEDEBUG=+loaddll
# on every path), and others a Windows process commonly pulls in.
names=(imm32.dll uxtheme.dll winex11.drv version.dll winmm.dll dwmapi.dll msctf.dll
  user32.dll win32u.dll gdi32.dll comctl32.dll shell32.dll shcore.dll shlwapi.dll
  advapi32.dll sechost.dll ucrtbase.dll oleaut32.dll propsys.dll windowscodecs.dll
  cryptbase.dll sspicli.dll url.dll rpcrt4.dll combase.dll ole32.dll)
# Not planted at all: Wine loads kernel32, kernelbase and msvcrt while it sets
# up the process, before any of the launcher's code runs, and with native
# preferred takes them from the program's folder (kernel32 ends the process
# before its entry point runs, the other two leave their markers). Windows
# takes them from its known-DLL list only. Nothing the launcher does can
# change either.
#
# Planted, but not for the notice box: Wine's imm32 (loaded for any window)
# delay-loads ole32 through the process's initial search path, which starts
# with the program's folder whatever SetDefaultDllDirectories said, and
# ole32's own imports combase and rpcrt4 come the same way. Windows keeps all
# three on its known-DLL list.
box_exempt=(ole32.dll combase.dll rpcrt4.dll)

work=$(mktemp -d "$build/dll-planting.XXXXXX")
prefix=$work/prefix
xvfb_pid=
launcher_pid=
cleanup() {
  remove_all
  display_cleanup
}
trap cleanup EXIT

# shellcheck source=../lib.sh
. "$(dirname "$0")/../lib.sh"

folder=$work/Downloads
mkdir "$folder"
cp "$vellomir" "$folder/vellomir.exe"
cd "$folder"

# plant NAME...: the marker DLL under these names, and nothing else but the
# launcher in the folder. Sets $overrides to prefer them over Wine's own.
plant() {
  find "$folder" -mindepth 1 ! -name vellomir.exe -delete
  local name list=
  for name in "$@"; do
    cp "$planted" "$folder/$name"
    list+=${name%.dll},
  done
  # The browser engine and .NET stay off, as in every Wine test here.
  overrides="mscoree,mshtml=;${list%,}=n,b"
}

# no_markers WHAT: no planted DLL was loaded.
no_markers() {
  local markers
  markers=$(find "$folder" -name '*.loaded' -printf '%f\n')
  [[ -z $markers ]] || fail "$1: DLLs were loaded from the launcher's folder" "$markers"
}

# Status in $rc, output in $work/out and $work/err.
launch() { WINEDLLOVERRIDES=$overrides run_program "$wine_run" "$folder/vellomir.exe" "$@"; }

# The check itself: a program that leaves the search order as it is (the
# stand-in browser) does load a planted imm32 from its own folder.
control=$work/control
mkdir "$control"
cp "$fake" "$control/program.exe"
cp "$planted" "$control/imm32.dll"
(cd "$control" && WINEDLLOVERRIDES="mscoree,mshtml=;imm32=n,b" "$wine_run" "$control/program.exe") \
  > /dev/null 2>&1 || true
[[ -e $control/imm32.dll.loaded ]] ||
  fail "a planted DLL leaves no marker even for a program that searches its own folder"

plant "${names[@]}"

for flag in --version --dry-run; do
  launch "$flag"
  status "$flag" 0 "$rc"
  [[ -s $work/out ]] || fail "$flag printed nothing" "stderr: [$(show < "$work/err")]"
  no_markers "$flag"
done

# A launch, with a stand-in Edge where Edge installs, removed again after.
edge='C:\Program Files (x86)\Microsoft\Edge\Application\msedge.exe'
if [[ -e $(to_unix "$edge") ]]; then
  echo "the prefix already holds $edge (left by an earlier run?)" >&2
  exit 1
fi
place "$edge"
launch
status "launch" 0 "$rc"
# Once the server is gone, every program the launcher started has ended.
settle
[[ -f $(to_unix "$edge").args.txt ]] || fail "launch: the stand-in Edge was not started"
no_markers "launch"
remove_all

# The notice box: no browser, and a fallback that is no program.
browserless_prefix "$prefix"
printf 'not a program\n' > "$prefix/drive_c/windows/system32/rundll32.exe"
export VELLOMIR_WINEPREFIX=$prefix
start_display
mapfile -t box_names < <(printf '%s\n' "${names[@]}" | grep -vxF -f <(printf '%s\n' "${box_exempt[@]}"))
plant "${box_names[@]}"
if WINEDLLOVERRIDES=$overrides box_open "notice box" "$folder/vellomir.exe" &&
  box_close "notice box"; then
  status "notice box" 1 "$rc"
fi
no_markers "notice box"

finish "DLL planting"
