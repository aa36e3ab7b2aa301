#!/bin/bash
# The launchers opening the site in a real Chromium, started the ways a user
# starts them, against a loopback https site:
#
#   wine-app-window       the Windows launcher under Wine, with a stand-in
#                         msedge.exe that runs Chromium where Edge installs:
#                         exits 0, the server sees exactly the site from
#                         Chromium, a top-level window titled exactly the
#                         page's title appears (screenshot kept)
#   wine-second-start     the same again while that Chromium runs: exits 0,
#                         one more request, a second such window
#   wine-installed-shortcut  the release's .msi installed silently by Wine's
#                         msiexec, its Start-menu shortcut "Vellomir" started
#                         with `start` as a user does: one more request, one
#                         more such window
#   probe-real-lock       browserRunning on the SingletonLock that Chromium
#                         wrote: running for "chromium", not for another
#                         name, not once that Chromium was killed and left
#                         its lock behind
#   native-xdg-open       the native launcher of the .deb, through the real
#                         xdg-open and a mimeapps.list naming Chromium
#   native-desktop-entry  the .deb's desktop entry, started by `gio launch`
#
# The launchers are those of a release of the checked-out commit (a fresh
# clone, so uncommitted changes are not tested) made for the site, which has
# a path with ";" and a query with "&" and a percent-escaped non-ASCII
# character. Screenshots and logs go to build/browser/ (VELLOMIR_BROWSER_OUT).
# Everything started here is ended on exit, whatever happened.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(git -C "$here" rev-parse --show-toplevel)
out=${VELLOMIR_BROWSER_OUT:-$root/build/browser}
scripts=$root/scripts
work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-browser.XXXXXX")
# shellcheck source=../lib.sh
. "$here/../lib.sh"
share_compiler_cache

title="Vellomir loopback page"
version=7.6.5
site_path='/vellomir/app;v=2?lang=zh-CN&from=desktop&q=%E5%BE%AE'
started=$SECONDS

"$scripts/need-tools" chromium certutil openssl xdotool Xvfb import xdg-open gio dpkg-deb git python3

# --- stopping everything -------------------------------------------------------
server_pid='' xvfb_pid='' prefix_pid='' step_pid=''
prefix=$work/prefix

# The processes whose command line names FOLDER: a Chromium's own profile
# folder picks out that browser and its helpers, $work everything of ours.
pids_naming() { pgrep -f -- "$(printf '%s' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g')" || true; }

# kill_naming SIGNAL FOLDER: sends SIGNAL to every process naming FOLDER.
kill_naming() {
  local -a pids
  mapfile -t pids < <(pids_naming "$2")
  ((${#pids[@]} == 0)) || kill -"$1" "${pids[@]}" 2> /dev/null || true
}

# stop_browser PROFILE [SIGNAL]: ends the Chromium of that profile and waits
# until none of its processes is left.
stop_browser() {
  local _
  kill_naming "${2:-TERM}" "$1"
  for _ in $(seq 300); do
    [[ -n $(pids_naming "$1") ]] || return 0
    sleep 0.1
  done
  kill_naming KILL "$1"
}

keep_logs() {
  mkdir -p "$out"
  cp -f -- "$work"/*.log "$out/" 2> /dev/null || true
}

# step LOG COMMAND...: runs a long command with its output added to LOG. Waiting
# for it in the background lets an interrupt stop the script at once, and the
# command with it.
step() {
  local log=$1 rc=0
  shift
  "$@" >> "$log" 2>&1 &
  step_pid=$!
  wait "$step_pid" || rc=$?
  step_pid=
  return "$rc"
}

cleanup() {
  local rc=$? p _
  if [[ -n $step_pid ]]; then
    kill "$step_pid" 2> /dev/null || true
    wait "$step_pid" 2> /dev/null || true
  fi
  [[ -z $prefix_pid ]] || kill "$prefix_pid" 2> /dev/null || true
  for p in "$work"/profile-*; do [[ -d $p ]] && stop_browser "$p"; done
  if [[ -d $prefix ]]; then VELLOMIR_WINEPREFIX=$prefix "$wine_run" --server -k 2> /dev/null || true; fi
  [[ -z $server_pid ]] || kill "$server_pid" 2> /dev/null || true
  [[ -z $xvfb_pid ]] || kill "$xvfb_pid" 2> /dev/null || true
  # Anything else still naming the work folder was started here too.
  for _ in $(seq 100); do
    [[ -n $(pids_naming "$work") ]] || break
    kill_naming TERM "$work"
    sleep 0.1
  done
  keep_logs
  rm -rf -- "$work"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

say() { printf 'browser: %s\n' "$*"; }

# A home folder of the test's own: the browsers' certificate trust, the URL
# handler setting and every cache live there, and nothing of the real desktop
# leaks in.
home=$work/home
mkdir -p "$home/.config" "$home/.local/share/applications" "$out"
rm -f -- "$out"/*.png "$out"/*.log
export HOME=$home
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_CONFIG_DIRS XDG_CURRENT_DESKTOP \
  DESKTOP_SESSION GNOME_DESKTOP_SESSION_ID KDE_FULL_SESSION BROWSER
export XDG_DATA_DIRS=/usr/local/share:/usr/share
# No session bus: nothing may start one on our behalf.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-session-bus

# --- 1. the loopback site ------------------------------------------------------
say "certificate authority, server certificate, trust in $home/.pki/nssdb"
tls=$work/tls
mkdir -p "$tls" "$home/.pki/nssdb"
{
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tls/ca.key" -out "$tls/ca.pem" -days 2 \
    -subj "/CN=Vellomir throwaway test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
  openssl req -newkey rsa:2048 -nodes -keyout "$tls/server.key" -out "$tls/server.csr" \
    -subj "/CN=127.0.0.1"
  printf '%s\n' "subjectAltName=IP:127.0.0.1" "extendedKeyUsage=serverAuth" \
    "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature,keyEncipherment" > "$tls/ext"
  openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" \
    -CAcreateserial -out "$tls/server.pem" -days 2 -extfile "$tls/ext"
  certutil -N -d "sql:$home/.pki/nssdb" --empty-password
  certutil -A -d "sql:$home/.pki/nssdb" -n "Vellomir throwaway test CA" -t "C,," -i "$tls/ca.pem"
} > "$work/tls.log" 2>&1 || { cat "$work/tls.log" >&2; echo "cannot make the certificates" >&2; exit 1; }

requests=$work/requests.log
python3 "$here/server.py" "$tls/server.pem" "$tls/server.key" "$title" "$work/port" "$requests" \
  2> "$work/server.log" &
server_pid=$!
wait_for "$work/port" || { cat "$work/server.log" >&2; echo "the server did not start" >&2; exit 1; }
port=$(< "$work/port")
site="https://127.0.0.1:$port$site_path"
say "serving $site"

start_display
say "X display $DISPLAY"

# A prefix of the suite's own, made while the launchers build. Wine ties its
# windows to the display of whoever starts its server: this one.
VELLOMIR_WINEPREFIX=$prefix "$scripts/wine-prefix" "$prefix" > "$work/wine-prefix.log" 2>&1 &
prefix_pid=$!

# --- 2. the launchers for that site --------------------------------------------
commit=$(git -C "$root" rev-parse HEAD)
if [[ -n $(git -C "$root" status --porcelain --untracked-files=no) ]]; then
  say "note: testing commit $commit; uncommitted changes are not in it"
fi
say "release of $commit for the site, in a fresh clone"
src=$work/src
git clone -q --no-checkout "$root" "$src"
git -C "$src" checkout -q --detach "$commit"
if ! step "$work/release.log" "$src/scripts/release" "-DVELLOMIR_SITE=$site" \
    "-DVELLOMIR_VERSION=$version"; then
  tail -n 30 "$work/release.log" >&2
  echo "the release failed" >&2
  exit 1
fi
exe=$src/dist/vellomir.exe
deb=$src/dist/vellomir_${version}_$(dpkg --print-architecture).deb
unpacked=$work/deb
dpkg-deb -x "$deb" "$unpacked"
native=$unpacked/usr/bin/vellomir

say "the probe command, from the same commit's native test build"
step "$work/probe-build.log" cmake -S "$src" -B "$work/probe-build" -DCMAKE_BUILD_TYPE=Release &&
  step "$work/probe-build.log" cmake --build "$work/probe-build" --target lock_probe -j 2 ||
  { tail -n 30 "$work/probe-build.log" >&2; exit 1; }
lock_probe=$work/probe-build/tests/lock_probe

wait "$prefix_pid" || { cat "$work/wine-prefix.log" >&2; echo "cannot make the Wine prefix" >&2; exit 1; }
prefix_pid=

# --- checking ------------------------------------------------------------------
results=()
check_start() { check_name=$1 check_failures=$failures; say "== $1"; }
check_end() {
  if ((failures == check_failures)); then results+=("PASS $check_name"); else results+=("FAIL $check_name"); fi
}

request_count() { wc -l < "$requests"; }

# requested WHAT SEEN: the server got exactly one more request than SEEN,
# for exactly the site's path and query, from a Chromium.
requested() {
  local _ line target agent
  for _ in $(seq 600); do
    (($(request_count) > $2)) && break
    sleep 0.1
  done
  if (($(request_count) <= $2)); then
    fail "$1: the server got no request"
    return
  fi
  line=$(sed -n "$(($2 + 1))p" "$requests")
  target=${line%%$'\t'*} agent=${line#*$'\t'}
  equal "$1: the path and query the server got" "$site_path" "$target"
  [[ $agent =~ \ Chrome/[0-9] ]] || fail "$1: not a Chromium's User-Agent" "[$agent]"
  equal "$1: requests the server got" "$(($2 + 1))" "$(request_count)"
}

# app_windows: the visible top-level windows titled exactly the page's title
# (a normal browser window adds the browser's name), one id a line. With no
# window manager, the top-level windows are the root window's children.
app_windows() { xdotool search --maxdepth 1 --onlyvisible --name "^$title\$" 2> /dev/null || true; }

# windows_appear WHAT COUNT: waits until COUNT such windows show.
windows_appear() {
  local _
  for _ in $(seq 600); do
    (($(app_windows | wc -l) >= $2)) && break
    sleep 0.1
  done
  local count
  count=$(app_windows | wc -l)
  if ((count != $2)); then
    fail "$1: top-level windows titled [$title]: $count, not $2" "the visible windows' titles:" \
      "$(xdotool search --onlyvisible --name . getwindowname %@ 2> /dev/null | sort -u || true)"
  fi
}

screenshot() { import -window root "$out/$1.png" 2> /dev/null || fail "screenshot $1"; }

# launcher_exits WHAT: the launcher just run (run_program) ended by itself
# with 0 and said nothing.
launcher_exits() {
  status "$1" 0 "$rc"
  same "$1: stdout" "" "$work/out"
  same "$1: stderr" "" "$work/err"
}

# --- 3a. Windows: Chromium where Edge installs ----------------------------------
# A script placed as msedge.exe: Wine starts it as the Unix program it is.
# Besides the launcher's own arguments it gives Chromium only what a test run
# as root needs. Wine hands its HOME to Unix children; it is set here anyway,
# as the certificate trust depends on it.
wine_profile=$work/profile-wine
export VELLOMIR_WINEPREFIX=$prefix
# Should the launcher wrongly fall back to url.dll, that must not open the site;
# winemenubuilder would copy the installer's shortcut into the home's menus.
export WINEDLLOVERRIDES="mscoree,mshtml,url,winemenubuilder.exe="
edge=$(to_unix 'C:\Program Files (x86)\Microsoft\Edge\Application\msedge.exe')
mkdir -p "$(dirname "$edge")"
cat > "$edge" << EOF
#!/bin/sh
export HOME='$home'
exec chromium --no-sandbox --user-data-dir='$wine_profile' --no-first-run "\$@" >> '$work/chromium-wine.log' 2>&1
EOF
chmod 755 "$edge"
cp "$exe" "$work/vellomir.exe"

check_start wine-app-window
seen=$(request_count)
run_program timeout 120 "$wine_run" "$work/vellomir.exe"
launcher_exits "wine-app-window: the launcher"
requested "wine-app-window" "$seen"
windows_appear "wine-app-window" 1
screenshot wine-app-window
check_end

check_start wine-second-start
seen=$(request_count)
run_program timeout 120 "$wine_run" "$work/vellomir.exe"
launcher_exits "wine-second-start: the launcher"
requested "wine-second-start" "$seen"
windows_appear "wine-second-start" 2
screenshot wine-second-start
check_end

# The installed launcher finds the same msedge.exe, so that Chromium opens one
# more window.
check_start wine-installed-shortcut
msi=$src/dist/vellomir-$version-x64.msi
run_program timeout 300 "$wine_run" msiexec /i "$(win "$msi")" /qn /l*v "$(win "$work/msiexec.log")"
status "wine-installed-shortcut: msiexec /i /qn" 0 "$rc"
shortcut="$(wine_text cmd /c 'echo %APPDATA%')\\Microsoft\\Windows\\Start Menu\\Programs\\Vellomir.lnk"
if [[ ! -f $(to_unix "$shortcut") ]]; then
  fail "wine-installed-shortcut: no Start-menu shortcut at $shortcut"
else
  seen=$(request_count) windows=$(app_windows | wc -l)
  run_program timeout 120 "$wine_run" start "$shortcut"
  launcher_exits "wine-installed-shortcut: start Vellomir.lnk"
  requested "wine-installed-shortcut" "$seen"
  windows_appear "wine-installed-shortcut" $((windows + 1))
fi
screenshot wine-installed-shortcut
check_end

# --- 3b. the probe on the lock that Chromium wrote ------------------------------
check_start probe-real-lock
lock=$wine_profile/SingletonLock
if [[ ! -L $lock ]]; then
  fail "probe-real-lock: Chromium wrote no $lock"
else
  say "lock: $lock -> $(readlink "$lock")"
  equal "probe-real-lock: while Chromium runs, asked for chromium" running "$("$lock_probe" "$lock" chromium)"
  equal "probe-real-lock: while Chromium runs, asked for msedge" "not running" "$("$lock_probe" "$lock" msedge)"
  # Killed, it cannot remove its lock: the link stays, naming a process
  # that no longer exists.
  stop_browser "$wine_profile" KILL
  # Until its parent reaps it, a killed process is still listed (as a zombie).
  lock_pid=$(readlink "$lock") lock_pid=${lock_pid##*-}
  for _ in $(seq 600); do
    [[ -e /proc/$lock_pid ]] || break
    sleep 0.1
  done
  if [[ -e /proc/$lock_pid ]]; then
    fail "probe-real-lock: the killed Chromium (process $lock_pid) was never reaped"
  elif [[ -L $lock ]]; then
    equal "probe-real-lock: after Chromium was killed" "not running" "$("$lock_probe" "$lock" chromium)"
  else
    fail "probe-real-lock: the killed Chromium's lock is gone, nothing stale to ask about"
  fi
fi
check_end
"$wine_run" --server -k 2> /dev/null || true

# --- 3c. native: the real xdg-open, a desktop entry running Chromium for https --
native_profile=$work/profile-native
mkdir -p "$work/bin"
cat > "$work/bin/test-chromium" << EOF
#!/bin/sh
exec chromium --no-sandbox --user-data-dir='$native_profile' --no-first-run "\$@" >> '$work/chromium-native.log' 2>&1
EOF
chmod 755 "$work/bin/test-chromium"
cat > "$home/.local/share/applications/vellomir-test-chromium.desktop" << EOF
[Desktop Entry]
Type=Application
Name=Chromium for the Vellomir tests
Exec=$work/bin/test-chromium %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
EOF
printf '[Default Applications]\nx-scheme-handler/https=vellomir-test-chromium.desktop\n' \
  > "$home/.config/mimeapps.list"
# xdg-open's last resort, trying whatever browsers it knows, must not count.
export BROWSER=false

check_start native-xdg-open
seen=$(request_count)
run_program timeout 120 "$native"
launcher_exits "native-xdg-open: the launcher"
requested "native-xdg-open" "$seen"
check_end
stop_browser "$native_profile"

# --- 3d. the packaged desktop entry, as a desktop starts it ---------------------
check_start native-desktop-entry
entry=$unpacked/usr/share/applications/vellomir.desktop
seen=$(request_count)
XDG_DATA_DIRS=$unpacked/usr/share:$XDG_DATA_DIRS PATH=$unpacked/usr/bin:$PATH \
  run_program timeout 120 gio launch "$entry"
status "native-desktop-entry: gio launch" 0 "$rc"
same "native-desktop-entry: gio launch stderr" "" "$work/err"
requested "native-desktop-entry" "$seen"
check_end
stop_browser "$native_profile"

# --- report ----------------------------------------------------------------------
say "results (screenshots and logs in $out):"
printf '  %s\n' "${results[@]}"
say "took $((SECONDS - started)) s"
finish "browser checks"
