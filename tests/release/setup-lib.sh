# shellcheck shell=bash disable=SC2154,SC2034 # the check's paths and programs; the helpers' results
# The setup program's checks under Wine share these (bash, sourced after
# tests/lib.sh and wine-user.sh; the check sets work, here, root, shots,
# exe, setup, msi, machine_msi, version and display_version, calls
# user_prefix, then sets shown_dir and user_paths as setup-suite.sh does):
#
#   build_helpers        the page reader and the file holder, for Windows
#   snapshot_skip, uninstalled WHAT   the prefix as it was when "fresh"
#   for_everyone, for_me what an installation in either scope holds
#   entry, entry_is, entries, installed, entry_values, quiet_uninstall
#                        the "Apps & features" entry and the files
#   setup_ended, on_screen, await_window, page_texts, page_title, read_page,
#   press, photograph, answer_message, click_through   the wizard, driven
#                        and read
#   logged WHAT LOG STATUS   the /LOG file's last line
#   silent_versions, msiexec_ok, msi_*, newer_entry, hold_launcher, let_go,
#   freeze, thaw, open_wizard, close_wizard, install_release, ...
#                        cases of the tables

# The page reader and the file holder, built from this checkout as the
# Windows test build builds them (the release's own build has no tests).
page_reader=$work/helpers/tests/windows/page_reader.exe
file_holder=$work/helpers/tests/windows/file_holder.exe
build_helpers() {
  echo "== the page reader and the file holder"
  {
    cmake -S "$root" -B "$work/helpers" -DCMAKE_BUILD_TYPE=Release \
      "-DCMAKE_TOOLCHAIN_FILE=$root/cmake/mingw-w64-x86_64.cmake" &&
      cmake --build "$work/helpers" --target page_reader file_holder
  } > "$work/helpers.log" 2>&1 || { cat "$work/helpers.log" >&2; echo "setup: cannot build the test programs" >&2; exit 1; }
}

# Wine writes the language of whichever program starts into the registry
# (code pages, fonts, names), and its console's settings when the first
# console program starts (the uninstaller's cmd; a Windows profile has them
# from the start): not the setup program's doing.
snapshot_skip='^HK(CU\\Console|CU\\Control Panel\\International|CU\\Keyboard Layout|CU\\Software\\Wine\\Fonts|LM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\(FontLink|FontSubstitutes)|LM\\System\\CurrentControlSet\\(Control\\FontAssoc|Control\\Nls|Control\\TimeZoneInformation|Hardware Profiles))'

# uninstalled WHAT: the prefix is the "fresh" snapshot again, once every
# program started in it has ended: nothing of the uninstaller is left, in
# Temp or anywhere.
uninstalled() {
  snapshot removed
  unchanged "$1" fresh removed
}

uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vellomir'
# for_everyone / for_me: what the checks below expect, of an installation
# for everyone on the computer or for the user alone.
for_everyone() {
  installed_dir='C:\Program Files\Vellomir' installed_exe='C:\Program Files\Vellomir\vellomir.exe'
  start_menu_lnk='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Vellomir.lnk'
  desktop_lnk='C:\users\Public\Desktop\Vellomir.lnk'
  uninstall_key=HKLM${uninstall_key#HKCU} records_root=HKLM
}
for_me() {
  installed_dir=${user_paths[0]} installed_exe=${user_paths[1]} start_menu_lnk=${user_paths[2]}
  desktop_lnk=${user_paths[3]} uninstall_key=${user_paths[4]} records_root=HKCU
}
records_root=HKCU
# entry NAME: a value of the setup program's "Apps & features" entry;
# status 1 when it has none (or the registry cannot be read).
entry() {
  local line
  line=$(python3 "$here/wine_registry.py" "$prefix" | grep -F "$uninstall_key|$1=" | head -n 1) || true
  [[ -n $line ]] || return 1
  printf '%s\n' "${line#*|"$1"=}"
}
# entry_is WHAT NAME WANT: the entry's value NAME is WANT.
entry_is() {
  local value
  if value=$(entry "$2"); then
    equal "$1" "$3" "$value"
  else
    fail "$1: the entry has no value $2"
  fi
}
# entries: how many "Apps & features" entries are named Vellomir.
entries() {
  python3 "$here/wine_registry.py" "$prefix" |
    grep -cE '^HK(CU|LM)\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\[^|]*\|DisplayName=Vellomir$' || true
}

# installed WHAT EXE VERSION: one entry, of this version, with the launcher,
# its notices and the uninstaller in place, and the Start-menu shortcut;
# the version recorded for detection.
installed() {
  local what=$1 folder
  folder=$(unix "$installed_dir")
  equal "$what: entries named Vellomir" 1 "$(entries)"
  entry_is "$what: DisplayVersion" DisplayVersion "$3"
  equal "$what: the version detection reads" "$3" "$(recorded_version "$records_root")"
  equal "$what: the program's folder" "NOTICES.txt uninstall.exe vellomir.exe" "$(cd "$folder" 2> /dev/null && echo *)"
  cmp -s "$folder/vellomir.exe" "$2" || fail "$what: the installed vellomir.exe is not the setup program's"
  sed 's/$/\r/' "$root/desktop/weblauncher/packaging/licence/NOTICES-windows.txt" |
    cmp -s - "$folder/NOTICES.txt" || fail "$what: NOTICES.txt is not the notices with CRLF line ends"
  points_at_launcher "$what: the Start-menu shortcut" "$start_menu_lnk" "$installed_exe"
}

# The entry's values, as "Apps & features" and scripts read them.
entry_values() {
  local name want size
  while IFS='|' read -r -u 3 name want; do
    entry_is "entry value $name" "$name" "$want"
  done 3<< EOF
DisplayName|Vellomir
DisplayVersion|$display_version
Publisher|Vellomir
DisplayIcon|$installed_exe,0
UninstallString|"$installed_dir\\uninstall.exe" _?=$installed_dir
QuietUninstallString|"$installed_dir\\uninstall.exe" /S _?=$installed_dir
InstallLocation|$installed_dir
URLInfoAbout|$site
HelpLink|$site
NoModify|dword:00000001
NoRepair|dword:00000001
EOF
  # In KiB: at least what the three files hold.
  size=$(du -k --apparent-size -c "$(unix "$installed_dir")"/* 2> /dev/null | tail -n 1 | cut -f1 || true)
  if ! want=$(entry EstimatedSize); then
    fail "entry value EstimatedSize: the entry has no value EstimatedSize"
  elif [[ ! $want =~ ^dword:[0-9a-f]{8}$ ]] || ((16#${want#dword:} < size - 3)); then
    fail "entry value EstimatedSize: [$want] for $size KiB of files"
  fi
}

# quiet_uninstall WHAT: runs the entry's quiet uninstall command as a script
# would (the quoted program, then its arguments); it must end with status 0.
quiet_uninstall() {
  local command
  command=$(entry QuietUninstallString) || { fail "$1: the entry has no value QuietUninstallString"; return; }
  [[ $command =~ ^\"([^\"]+)\"\ (.*)$ ]] || { fail "$1: the QuietUninstallString: [$command]"; return; }
  # shellcheck disable=SC2086  # the arguments are words
  run_program "$wine_run" "${BASH_REMATCH[1]}" ${BASH_REMATCH[2]}
  status "$1: the quiet uninstall command" 0 "$rc"
  settle
}

# --- clicked through ----------------------------------------------------------------
# setup_ended WHAT: waits for the setup program started in the background
# to end; its status in $rc. One still running (a page nobody answers) is
# a failure, and stopped. The bound only keeps a broken check from hanging.
setup_ended() {
  local _
  for _ in $(seq 600); do
    kill -0 "$setup_pid" 2> /dev/null || break
    sleep 0.2
  done
  if kill -0 "$setup_pid" 2> /dev/null; then
    fail "$1: the setup program is still running" "$(xdotool search --name . getwindowname %@ 2> /dev/null)"
    photograph still-running
    kill "$setup_pid" 2> /dev/null || true
  fi
  set +e
  wait "$setup_pid"
  rc=$?
  set -e
  setup_pid=
}

# on_screen [LOG]: what a failure in a wizard shows: every named window of
# the display (visible or not, its id and title), the wizard's /LOG file
# LOG so far and what Wine wrote to its standard error ($work/err).
on_screen() {
  local id
  echo "visible windows:"
  for id in $(xdotool search --onlyvisible --name . 2> /dev/null); do
    printf '  %s %s\n' "$id" "$(xdotool getwindowname "$id" 2> /dev/null)"
  done
  echo "windows not shown:"
  comm -23 <(xdotool search --name . 2> /dev/null | sort) <(xdotool search --onlyvisible --name . 2> /dev/null | sort) |
    while read -r id; do printf '  %s %s\n' "$id" "$(xdotool getwindowname "$id" 2> /dev/null)"; done
  [[ -z ${1:-} ]] || { echo "its log:"; iconv -f UTF-16 -t UTF-8 "$1" 2> /dev/null | tr -d '\r' | sed 's/^/  /'; }
  echo "Wine's messages:"
  sed 's/^/  /' "$work/err" 2> /dev/null | tail -n 20
}

# await_window TITLE [START]: the id of the visible window titled exactly
# TITLE (which starts with START, by default Vellomir), in $window, once it
# shows; empty if none does. (xdotool's own search reads the Latin-1 title,
# where Wine leaves a "?" for each Chinese letter.) The bound only keeps a
# broken check from hanging; nothing is timed.
await_window() {
  local _ id
  window=
  for _ in $(seq 600); do
    for id in $(xdotool search --onlyvisible --name "^${2:-Vellomir}" 2> /dev/null); do
      if [[ $(xdotool getwindowname "$id" 2> /dev/null) == "$1" ]]; then
        window=$id
        return
      fi
    done
    sleep 0.2
  done
}

# page_texts LANGUAGE PAGE: what the page says in LANGUAGE (a language
# file's code, zh or en), as "WHAT|LINE|TEXT" lines: the page reader's
# report holds "LINE TEXT" (the window's title, or a control by class and
# id). Each TEXT is read from the language files (setup_texts.py): $(Name)
# the setup program's, $(^Name) and $(MUI_...) NSIS's and Modern UI's, the
# texts' variables given after it. The .msi's messages (vellomir.wxs and
# build-msi), in the box Wine titles "Install Failed", are the .msi's, in
# its two languages. The last page of an installation for everyone
# (finish-everyone) is the last page without "Run Vellomir".
page_texts() {
  local lang=$1 page=$2 name what line text bindings code
  while IFS='|' read -r -u 3 name what line text bindings; do
    [[ $name == "$page" || ($page == finish-everyone && $name == finish && $what != *Run*) ]] || continue
    printf '%s|%s|%s|%s\n' "$what" "$line" "$text" "$bindings"
  done 3<< 'EOF' | python3 "$here/setup_texts.py" texts "$lang" "$display_version" "$version" "${shown_dir:-}"
welcome|the title|caption|$(^SetupCaption)
welcome|the heading|control Static 1201|$(MUI_TEXT_WELCOME_INFO_TITLE)
welcome|the text|control Static 1202|$(WelcomeNew)
upgrade|the title|caption|$(^SetupCaption)
upgrade|the text|control Static 1202|$(WelcomeUpgrade)|Installed=2.0.0
repair|the title|caption|$(^SetupCaption)
repair|the text|control Static 1202|$(WelcomeRepair)
welcome|the Next button|control Button 1|$(^NextBtn)
welcome|the Cancel button|control Button 2|$(^CancelBtn)
scope|the title|caption|$(^SetupCaption)$(ScopeCaption)
scope|the heading|control Static 1037|$(ScopeTitle)
scope|the subheading|control Static 1038|$(ScopeSubtitle)
scope|the choice for the user alone|control Button 1200|$(ScopeUser)
scope|the choice for everyone|control Button 1201|$(ScopeMachine)
scope|the Back button|control Button 3|$(^BackBtn)
scope|the Next button|control Button 1|$(^NextBtn)
scope|the Cancel button|control Button 2|$(^CancelBtn)
options|the title|caption|$(^SetupCaption)$(^ComponentsSubCaption)
options|the heading|control Static 1037|$(DesktopTitle)
options|the subheading|control Static 1038|$(DesktopSubtitle)
options|the desktop shortcut's check box|control Button 1200|$(DesktopChoice)
options|the Back button|control Button 3|$(^BackBtn)
options|the Install button|control Button 1|$(^InstallBtn)
options|the Cancel button|control Button 2|$(^CancelBtn)
options|the branding|control Static 1028|Vellomir ${VERSION}
finish|the title|caption|$(^SetupCaption)$(Completed)
finish|the heading|control Static 1201|$(MUI_TEXT_FINISH_INFO_TITLE)
finish|the text|control Static 1202|$(MUI_TEXT_FINISH_INFO_TEXT)
finish|the Run Vellomir check box|control Button 1203|$(MUI_TEXT_FINISH_RUN)
finish|the Back button|control Button 3|$(^BackBtn)
finish|the Finish button|control Button 1|$(MUI_BUTTONTEXT_FINISH)
finish|the Cancel button|control Button 2|$(^CancelBtn)
msi-installed|the title|caption|$(^SetupCaption)
msi-installed|the message|control Static 65535|$(MsiInstalled)|Refused=Vellomir ${DISPLAY_VERSION}
setup-installed|the title|caption|Install Failed
msi-newer|the title|caption|Install Failed
not-written|the title|caption|$(^SetupCaption)
not-written|the message|control Static 65535|$(NotInstalled)|Failed=$shown_dir
newer-installed|the title|caption|$(^SetupCaption)
newer-installed|the message|control Static 65535|$(NewerInstalled)|Installed=99.0.0
not-written|the progress line behind it|control Static 1006|$(Installing)|INSTDIR=$shown_dir
in-use|the title|caption|$(^SetupCaption)
in-use|the message|control Static 65535|$(InUse)|Failed=$shown_dir\\vellomir.exe
cancelled|the title|caption|$(^SetupCaption)
cancelled|the message|control Static 65535|$(Cancelled)
un-confirm|the title|caption|$(^UninstallCaption) 
un-in-use|the title|caption|$(^UninstallCaption)
un-in-use|the message|control Static 65535|$(InUse)|Failed=$shown_dir\\vellomir.exe
un-cancelled|the title|caption|$(^UninstallCaption)
un-cancelled|the message|control Static 65535|$(UnCancelled)
running|the title|caption|$(^SetupCaption)
running|the message|control Static 65535|$(Running)
EOF
  # shellcheck disable=SC1111  # the Chinese texts' own quotation marks
  while IFS='|' read -r -u 3 code name text; do
    [[ $code != "$lang" || $name != "$page" ]] || printf 'the message|control Static 65535|%s\n' "$text"
  done 3<< EOF
zh|setup-installed|Vellomir $display_version 已由其安装程序为您安装。请先在“应用和功能”中卸载它，或改为安装较新的安装程序。
en|setup-installed|Vellomir $display_version is already installed for you by its setup program. Uninstall it in Apps & features first, or install a newer setup program instead.
zh|msi-newer|已安装较新版本的 Vellomir (99.0.0)。如要安装此较旧的版本 ($display_version)，请先卸载它。
en|msi-newer|A newer version of Vellomir (99.0.0) is already installed. Uninstall it first to install this older version ($display_version).
EOF
}

# page_title LANGUAGE PAGE: the page's window title.
page_title() { page_texts "$1" "$2" | sed -n 's/^the title|caption|//p'; }

# foreign_texts LANGUAGE REPORT: the texts of the report in another
# language, one a line: on an English page any holding a Chinese letter or
# punctuation; on a Chinese page any holding none that holds a Latin letter
# besides the program's name and version (and Wine's own title of the .msi's
# message box).
foreign_texts() {
  python3 - "$1" "$version" "$2" << 'EOF'
import re, sys
lang, version, path = sys.argv[1:]
chinese = re.compile("[\u2e80-\u9fff\uf900-\ufaff\uff00-\uffef]")
for line in open(path, encoding="utf-8").read().splitlines():
    text = line.split(" ", 3)[3] if line.startswith("control ") else line.split(" ", 1)[1]
    if lang == "en":
        foreign = chinese.search(text)
    else:
        foreign = (not chinese.search(text) and text != "Install Failed"
                   and re.search("[A-Za-z]", text.replace(version, "").replace("Vellomir", "")))
    if foreign:
        sys.stdout.buffer.write(text.encode() + b"\n")
EOF
}

# read_page LANGUAGE PAGE: reads the page on screen from the Windows side
# into SHOTS_DIR/LANGUAGE-PAGE.txt and holds it to what the page says in
# LANGUAGE. A page fills in after its title changes: it is read again until
# it shows every text (the bound only keeps a broken check from hanging).
read_page() {
  local lang=$1 page=$2 report=$shots/$1-$2.txt _ what line text missing shown
  for _ in $(seq 50); do
    rm -f -- "$report"
    missing=
    if "$wine_run" "$page_reader" "$(win "$report")" > /dev/null 2>&1; then
      while IFS='|' read -r what line text; do
        grep -qxF -- "$line $text" "$report" || missing+=$what
      done < <(page_texts "$lang" "$page")
      [[ -n $missing ]] || break
    fi
    sleep 0.2
  done
  if [[ ! -s $report ]]; then
    fail "$lang $page page: its texts cannot be read (no dialog on screen)"
    return
  fi
  while IFS='|' read -r what line text; do
    grep -qxF -- "$line $text" "$report" && continue
    shown=$(grep -F -- "$line " "$report" | head -n 1 || true)
    if [[ -n $shown ]]; then shown="it says: [${shown#"$line "}]"; else shown="it has no such window"; fi
    fail "$lang $page page: $what should say [$text]" "$shown"
  done < <(page_texts "$lang" "$page")
  while IFS= read -r text; do
    fail "$lang $page page: a text in another language: [$text]"
  done < <(foreign_texts "$lang" "$report")
}

# press WHAT KEY: presses KEY on the window $window.
press() { xdotool key --window "$window" "$2" 2> /dev/null || fail "$1: cannot press $2 on the window"; }
# photograph NAME: the screen into SHOTS_DIR/NAME.png.
photograph() { import -window root "$shots/$1.png" 2> /dev/null || fail "cannot photograph the screen as $1.png"; }

# answer_message WHAT LANGUAGE PAGE SHOT [START]: the message box that WHAT
# shows, titled as PAGE in LANGUAGE (the title starting with START, as
# await_window takes it), read back against that page, photographed as SHOT
# and answered with its default button.
answer_message() {
  await_window "$(page_title "$2" "$3")" "${@:5}"
  if [[ -z $window ]]; then
    fail "$1 shows no message"
  else
    read_page "$2" "$3"
    photograph "$4"
    press "the message of $1" Return
  fi
}

# click_through LANGUAGE CHOICES [FIRST]: runs the release's setup program
# with the user's language LANGUAGE (zh or en), pressing Return on each page;
# CHOICES holds "everyone" to install for everyone (Alt+E), "desktop" to
# tick the desktop shortcut (Alt+D, its key) and "no-run" to clear "Run
# Vellomir" (Alt+R). Each page is awaited by its title, read and
# photographed; the first is read as FIRST (welcome, then the choice of
# users; or upgrade or repair over an installed version, which keeps its
# scope). The program's status is in $rc.
click_through() {
  local lang=$1 choices=$2 first=${3:-welcome} locale title window page pages
  locale=$(python3 "$here/setup_texts.py" languages | awk -v code="$lang" '$1 == code { print $3 }')
  pages=("$first")
  [[ $first != welcome ]] || pages+=(scope)
  pages+=(options)
  if [[ $choices == *everyone* ]]; then pages+=(finish-everyone); else pages+=(finish); fi
  LC_ALL=$locale "$wine_run" "$(win "$setup")" > "$work/out" 2> "$work/err" &
  setup_pid=$!
  for page in "${pages[@]}"; do
    title=$(page_title "$lang" "$page")
    await_window "$title"
    if [[ -z $window ]]; then
      fail "$lang: no window titled '$title'" "$(xdotool search --name . getwindowname %@ 2> /dev/null)"
      photograph "$lang-missing-$page"
      kill "$setup_pid" 2> /dev/null || true
      wait "$setup_pid" 2> /dev/null || true
      setup_pid=
      rc=1
      return
    fi
    read_page "$lang" "$page"
    case $page in
    scope) [[ $choices != *everyone* ]] || press "$lang $page page" alt+e ;;
    options) [[ $choices != *desktop* ]] || press "$lang $page page" alt+d ;;
    finish) [[ $choices != *no-run* ]] || press "$lang $page page" alt+r ;;
    finish-everyone)
      ! grep -q '^control Button 1203 ' "$shots/$lang-$page.txt" ||
        fail "$lang $page page: Run Vellomir, which would run it as an administrator"
      ;;
    esac
    photograph "$lang-$page"
    press "$lang $page page" Return
  done
  setup_ended "$lang: the last page's Finish"
}

# logged WHAT LOG STATUS: the /LOG file (UTF-16) ends with the status.
logged() {
  local last
  last=$(iconv -f UTF-16 -t UTF-8 "$2" 2> /dev/null | tr -d '\r' | tail -n 1) || true
  equal "$1: the log's last line" "exit status $3" "$last"
}

# silent_versions: each row of the table on descriptor 3 (WHAT | SETUP |
# STATUS | INSTALLED VERSION AFTERWARDS | ITS LAUNCHER) installed silently;
# a refused one changes nothing.
silent_versions() {
  local what program want after_version launcher
  while IFS='|' read -r -u 3 what program want after_version launcher; do
    snapshot before
    run_program "$wine_run" "$(win "$program")" /S
    settle
    status "$what" "$want" "$rc"
    installed "$what" "$launcher" "$after_version"
    if ((want != 0)); then
      snapshot after
      unchanged "$what" before after
    fi
  done
}

# msiexec_ok ACTION PACKAGE: msiexec installs (/i) or removes (/x) PACKAGE
# silently, with status 0.
msiexec_ok() {
  run_program "$wine_run" msiexec "$1" "$(win "$2")" /qn
  status "msiexec $1 ${2##*/} /qn" 0 "$rc"
}
msi_install() { msiexec_ok /i "$msi"; }
msi_uninstall() { msiexec_ok /x "$msi"; }
msi_machine_install() { msiexec_ok /i "$machine_msi"; }
msi_machine_uninstall() { msiexec_ok /x "$machine_msi"; }
# newer_entry / newer_entry_gone: a newer version's entry, as a setup
# program that took no turns (an older release's) would write it.
newer_entry() { "$wine_run" reg add "$uninstall_key" /v DisplayVersion /d 99.0.0 /f > /dev/null 2>&1; }
newer_entry_gone() {
  "$wine_run" reg delete "$uninstall_key" /f > /dev/null 2>&1
  # And its parent, which a new user's registry lacks.
  "$wine_run" reg delete "${uninstall_key%\\*}" /f > /dev/null 2>&1
}

# hold_launcher / let_go: another program holds the installed vellomir.exe
# open, as a virus scanner or a running copy does.
hold_launcher() {
  rm -f -- "$work/held"
  "$wine_run" "$file_holder" "$installed_exe" "$(win "$work/held")" > /dev/null 2>&1 &
  holder_pid=$!
  wait_for "$work/held" || fail "the file holder did not start"
}
let_go() {
  rm -f -- "$work/held"
  wait "$holder_pid" || fail "the file holder ended with status $?"
  holder_pid=
}
# freeze / thaw: the user's Programs folder, which the setup program writes
# into, cannot be written (immutable even for root, who runs Wine here).
freeze() {
  frozen=$(unix "$local_app_data\\Programs")
  mkdir -- "$frozen"
  chattr +i -- "$frozen"
}
thaw() {
  chattr -i -- "$frozen"
  rmdir -- "$frozen"
  frozen=
}
# open_wizard / close_wizard: the release's setup program waits on its
# first page.
open_wizard() {
  LC_ALL=en_US.UTF-8 "$wine_run" "$(win "$setup")" > "$work/out" 2> "$work/err" &
  setup_pid=$!
  await_window "$(page_title en welcome)"
  [[ -n $window ]] || fail "no wizard on screen"
}
# Escape on the wizard, then Return on its question whether to quit.
close_wizard() {
  local wizard=$window _ id
  press "closing the wizard" Escape
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --name '^Vellomir' 2> /dev/null); do
      [[ $id == "$wizard" ]] || { window=$id; press "closing the wizard" Return; break 2; }
    done
    sleep 0.2
  done
  setup_ended "the wizard, closed"
  status "the wizard, closed" 1 "$rc"
}
nothing() { :; }
install_release() {
  run_program "$wine_run" "$(win "$setup")" /S
  status "the release installed for the next case" 0 "$rc"
}
uninstall_release() { quiet_uninstall "the release uninstalled after the case"; }
# A folder where the upgrade would move the last file aside: it fails after
# the other files are replaced, as a full disk would.
install_and_block() {
  install_release
  mkdir -p -- "$(unix "$installed_dir\\uninstall.exe.old")/in the way"
}
unblock_and_uninstall() {
  rm -r -- "$(unix "$installed_dir\\uninstall.exe.old")"
  uninstall_release
}
