# shellcheck shell=bash disable=SC2154,SC2034 # work, here, root: the check's; the paths: its
# A Windows user in a fresh Wine prefix, $work/prefix, for the checks of the
# installers (bash, sourced after tests/lib.sh; the check sets `work`, `here`
# and `root`):
#
#   user_prefix          makes the prefix: the user's folders (profile,
#                        local_app_data, app_data, user_dir), real Desktop and
#                        documents folders, another program's shortcut and
#                        registry value, and a stand-in browser ($edge) where
#                        Edge installs
#   unix WINDOWS_PATH    the file behind a C: path
#   snapshot NAME, unchanged WHAT BEFORE AFTER
#                        every file and registry value of the prefix (less
#                        the keys matching snapshot_skip), compared
#   lnk PATH, lnk_field KEY  a shortcut's fields
#   points_at_launcher WHAT LNK ICON  the shortcut starts the installed launcher
#   browser_started WHAT, no_browser WHAT  the launcher did (not) run
#   launch_refused WHAT LOG PROPERTY  msiexec's log shows a refusal at the
#                        package's launch conditions
#   recorded_version HKCU|HKLM  the installed version, as a deployment
#                        tool's detection reads it

prefix=$work/prefix
export VELLOMIR_WINEPREFIX=$prefix
# winemenubuilder would copy every shortcut into the desktop menus of
# whoever runs the check.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="

installed_dir=
user_prefix() {
  local link
  "$root/scripts/wine-prefix" "$prefix"
  IFS='|' read -r profile local_app_data app_data < <(wine_text cmd /c 'echo %USERPROFILE%^|%LOCALAPPDATA%^|%APPDATA%')
  [[ $profile == C:\\* && $local_app_data == C:\\* && $app_data == C:\\* ]] ||
    { echo "cannot tell the user's folders from Wine: [$profile|$local_app_data|$app_data]" >&2; exit 1; }
  user_dir=$(unix "$profile")
  [[ -d $user_dir ]] || { echo "no user folder at $user_dir" >&2; exit 1; }
  installed_dir="$local_app_data\\Programs\\Vellomir"
  installed_exe="$installed_dir\\vellomir.exe"
  start_menu_lnk="$app_data\\Microsoft\\Windows\\Start Menu\\Programs\\Vellomir.lnk"
  desktop_lnk="$profile\\Desktop\\Vellomir.lnk"
  # Wine links the user's Desktop and documents folders to this machine's
  # home: made real folders here, holding what Windows keeps in them.
  for link in "$user_dir"/*; do
    [[ -L $link ]] || continue
    rm -- "$link"
    mkdir -- "$link"
    printf '[.ShellClassInfo]\r\n' > "$link/desktop.ini"
  done
  # Another program's things, which must stay.
  mkdir -p "$(unix "$app_data\\Microsoft\\Windows\\Start Menu\\Programs")"
  printf 'not ours\n' > "$(unix "$app_data\\Microsoft\\Windows\\Start Menu\\Programs\\Other.lnk")"
  "$wine_run" reg add 'HKCU\Software\Other' /v Setting /t REG_SZ /d kept /f > /dev/null 2>&1
  # A stand-in browser where Edge installs, there from the start, as the
  # user's browser would be: whatever starts the launcher shows there.
  edge=$(unix 'C:\Program Files (x86)\Microsoft\Edge\Application\msedge.exe')
  [[ ! -e $edge ]] || { echo "the prefix already holds $edge" >&2; exit 1; }
  install_recorder "$edge"
  wrestool -x --type=14 --name=1 "$exe" > "$work/exe.ico"
  settle
}

# Paths without a Wine start each: C: is the prefix's drive_c (Z: is win's).
unix() { local p=${1//\\//}; case $p in C:/*) printf '%s' "$prefix/drive_c/${p#C:/}" ;; *) return 1 ;; esac; }

# snapshot NAME: every file and folder of the prefix's drive (type, size,
# path) and every registry key and value, once Wine has saved its registry.
# Left out: Wine's own device bookkeeping, which it rewrites at every start.
# A check may leave out more registry keys: snapshot_skip, a pattern.
snapshot_skip='^$'
snapshot() {
  settle
  (cd "$prefix" && find drive_c -printf '%y %s %p\n' | sed 's/^d [0-9]* /d /' | sort) > "$work/$1.files"
  python3 "$here/wine_registry.py" "$prefix" |
    grep -vE '^HKLM\\System\\CurrentControlSet\\(Control\\Class|Enum|Control\\Video)\\' |
    grep -vE "$snapshot_skip" | sort > "$work/$1.registry"
}
# unchanged WHAT BEFORE AFTER: two snapshots agree.
unchanged() {
  local kind d
  for kind in files registry; do
    d=$(diff "$work/$2.$kind" "$work/$3.$kind" || true)
    [[ -z $d ]] || fail "$1: the prefix's $kind changed" "$d"
  done
}

# lnk WINDOWS_PATH: the shortcut's fields, "key value" lines, in $work/lnk.
lnk() { python3 "$here/lnk.py" "$(unix "$1")" > "$work/lnk"; }
lnk_field() { sed -n "s/^$1 //p" "$work/lnk"; }

# points_at_launcher WHAT LNK ICON: the shortcut exists, starts the installed
# launcher in its folder, and shows ICON (a Windows path), which holds the
# executable's icon images.
points_at_launcher() {
  local icon icon_file images i
  if [[ ! -f $(unix "$2") ]]; then
    fail "$1: none at $2"
    return
  fi
  lnk "$2" 2> "$work/lnk.err" || { fail "$1: $2 cannot be read as a shortcut" "$(cat "$work/lnk.err")"; return; }
  equal "$1's target" "$installed_exe" "$(lnk_field target)"
  equal "$1's working folder" "$installed_dir" "$(lnk_field workdir | sed 's/\\$//')"
  icon=$(lnk_field icon)
  equal "$1's icon index" 0 "${icon##*,}"
  equal "$1's icon" "$3" "${icon%,*}"
  icon_file=$(unix "${icon%,*}") || { fail "$1's icon is not on the prefix's drive: $icon"; return; }
  images=$(icotool -l "$work/exe.ico" | grep -c . || true)
  if [[ $icon_file == *.exe ]]; then
    wrestool -x --type=14 --name=1 "$icon_file" > "$work/lnk.ico" 2> /dev/null || true
    icon_file=$work/lnk.ico
  fi
  equal "$1: images in its icon" "$images" "$(icotool -l "$icon_file" 2> /dev/null | grep -c . || true)"
  for ((i = 0; i < images; i++)); do
    cmp -s <(convert "$work/exe.ico[$i]" -depth 8 rgba:-) <(convert "${icon_file}[$i]" -depth 8 rgba:- 2> /dev/null) ||
      fail "$1: its icon's image $i is not the launcher's"
  done
}

# browser_started WHAT: the launcher was started and opened the site; the
# record is cleared for the next start.
browser_started() {
  recorded "$1" "$edge" "--app=$site"
  settle
  rm -f -- "$edge".args* "$edge.signals"
}
# no_browser WHAT: once every program started in the prefix has ended, the
# browser has no record: the launcher did not run.
no_browser() {
  settle
  [[ ! -e $edge.args && ! -e $edge.args.done ]] ||
    fail "$1 started the launcher" "$(tr '\0' '|' < "$edge.args" 2> /dev/null)"
  rm -f -- "$edge".args* "$edge.signals"
}

# launch_refused WHAT LOG PROPERTY: msiexec's verbose LOG (/l*v) shows an
# installation refused at the package's launch conditions: the search
# setting PROPERTY found something (unless PROPERTY is -), and no action
# started after LaunchConditions.
launch_refused() {
  local last
  [[ $3 == - ]] || grep -q "^Property(S): $3 = ." "$2" || fail "$1: $3 was not found"
  last=$(sed -n 's/^Action start [0-9:]*: \(.*\)\.$/\1/p' "$2" | grep -v '^INSTALL$' | tail -n 1)
  equal "$1: the last action started" LaunchConditions "$last"
}

# recorded_version HKCU|HKLM: the version the installers record in that
# scope, read as README.md's detection rule reads it (reg query, the 64-bit
# view); empty when there is none.
recorded_version() {
  "$wine_run" reg query "$1\\Software\\Vellomir" /v Version /reg:64 2> /dev/null | tr -d '\r' |
    sed -n 's/^ *Version *REG_SZ *//p'
}
