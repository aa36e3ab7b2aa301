#!/bin/bash
# Checks of a release's setup program, run as a user runs it, in a fresh Wine
# prefix of its own on a private X display, keys pressed with xdotool:
#
#   - build-setup makes the same bytes again from the same inputs;
#   - clicked through in Simplified Chinese (LC_ALL=zh_CN.UTF-8) and in
#     English: each page's texts are read from the Windows side
#     (tests/windows/page_reader, built here) and held, control by control,
#     to what that page says in that language (its title, headings, text,
#     check boxes and buttons), no text on a Chinese page in English nor on
#     an English page in Chinese; each page is photographed into SHOTS_DIR,
#     its texts beside it (LANGUAGE-PAGE.png and .txt); it installs the
#     launcher, its notices and uninstaller in the
#     user's local programs folder, a Start-menu shortcut with the launcher's
#     icon, a desktop shortcut only when chosen, and one "Apps & features"
#     entry with every value; "Run Vellomir" left checked starts the
#     installed launcher (the stand-in browser gets --app=SITE), cleared it
#     starts nothing;
#   - the welcome page of an upgrade names both versions, of a repair the
#     one installed;
#   - silently (/S): installs, upgrades in place (versions compared field by
#     field as numbers, the same version rebuilt replaces it), refuses a
#     downgrade with status 2 and no change, and its quiet uninstall command
#     leaves nothing of ours behind (nor anything in Temp) and keeps
#     everything else; /LOG=FILE writes what it did and its status;
#   - on a machine that is not tidy, a table of cases: a folder it cannot
#     write, a file it cannot replace after replacing the others,
#     vellomir.exe held open by another program (tests/windows/
#     file_holder) at an upgrade and an uninstall, a second setup program or
#     uninstaller while a wizard is open, a wizard left open while the .msi
#     or a newer version is installed: each ends with its status (3 not
#     written, 2 refused) and the machine as it was, files and registry;
#   - /D: a first installation goes there, an upgrade follows it, /D naming
#     another folder then is refused;
#   - for everyone on the computer, chosen on its page: the files in
#     Program Files, the shortcuts in the all-users Start menu and the
#     public desktop, the entry under HKLM, nothing in the user's profile,
#     no "Run Vellomir"; upgraded silently in that scope, a downgrade
#     refused, uninstalled leaving nothing;
#   - one Vellomir in each Start menu, a table of cases: each scope's
#     installation (by the setup program or an .msi) refused beside the
#     other scope's, the setup program's message in its /LOG, and both
#     /ALLUSERS and /CURRENTUSER refused: nothing changes;
#   - with the .msi installed the setup program is refused (silently and
#     with its message on screen, read back too), and with the setup
#     program installed the .msi is: nothing changes.
#
# A value that cannot be read (a registry value, a shortcut, a page's text)
# is a failure that names it; the checks after it still run.
#
#   setup.sh DIST_DIR VERSION SITE SHOTS_DIR
#
# Ends with "setup: ok" or the number of failures; exits 1 on any failure.
set -euo pipefail
export LC_ALL=C

dist=$(cd "$1" && pwd) version=$2 site=$3 shots=$4
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build_setup=$root/desktop/weblauncher/packaging/windows/build-setup
# shellcheck source=tests/release/shared.sh
. "$here/shared.sh"
setup=$dist/$(output_name setup "$version")
msi=$dist/$(output_name msi "$version")
machine_msi=$dist/$(output_name msimachine "$version")
exe=$dist/vellomir.exe
[[ -f $setup && -f $msi && -f $machine_msi && -f $exe ]] ||
  { echo "setup: no $setup, $msi, $machine_msi or $exe" >&2; exit 1; }
# shellcheck source=desktop/weblauncher/packaging/version-rule.sh
. "$root/desktop/weblauncher/packaging/version-rule.sh"
display_version=$(installer_version "$version")

work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-setup-check.XXXXXX")
# shellcheck source=../lib.sh
. "$here/../lib.sh"
# shellcheck source=tests/release/wine-user.sh
. "$here/wine-user.sh"
setup_pid=
holder_pid=
frozen=
cleanup() {
  [[ -z $setup_pid ]] || kill "$setup_pid" 2> /dev/null || true
  [[ -z $holder_pid ]] || kill "$holder_pid" 2> /dev/null || true
  [[ -z $frozen ]] || chattr -i -- "$frozen" 2> /dev/null || true
  if [[ -d $prefix ]]; then "$wine_run" --server -k 2> /dev/null || true; fi
  [[ -z ${xvfb_pid:-} ]] || kill "$xvfb_pid" 2> /dev/null || true
  rm -rf -- "$work"
}
trap cleanup EXIT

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
build_helpers
start_display
rm -rf -- "$shots"
mkdir -p -- "$shots"

# --- build-setup ---------------------------------------------------------------
echo "== build-setup"
cp "$exe" "$work/vellomir.exe"
"$build_setup" "$work/vellomir.exe" "$version" "$site" "$work/again-setup.exe"
if ! osslsigncode extract-signature -in "$setup" -out "$work/sig" > /dev/null 2>&1; then
  cmp -s "$work/again-setup.exe" "$setup" || fail "build-setup made other bytes than the release's setup program"
fi

# --- the user's prefix -----------------------------------------------------------
user_prefix
# The installation folder as the page reader writes it (a backslash doubled).
shown_dir=${local_app_data//\\/\\\\}\\\\Programs\\\\Vellomir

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
user_paths=("$installed_dir" "$installed_exe" "$start_menu_lnk" "$desktop_lnk" "$uninstall_key")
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

# page_texts LANGUAGE PAGE: what the page says in LANGUAGE, as
# "WHAT|LINE|TEXT" lines: the page reader's report holds "LINE TEXT" (the
# window's title, or a control by class and id). NSIS's own words are its
# language files' (Modern UI's pages and buttons, the titles' "安装" and
# "Setup"); the rest are vellomir.nsi's, but the .msi's messages (vellomir.wxs
# and build-msi) in the box Wine titles "Install Failed", in either language. The last page of an installation
# for everyone (finish-everyone) is the last page without "Run Vellomir".
page_texts() {
  local lang=$1 page=$2 name what line zh en
  # shellcheck disable=SC1111  # the Chinese texts' own quotation marks
  while IFS='|' read -r -u 3 name what line zh en; do
    [[ $name == "$page" || ($page == finish-everyone && $name == finish && $what != *Run*) ]] || continue
    if [[ $lang == zh ]]; then printf '%s|%s|%s\n' "$what" "$line" "$zh"; else printf '%s|%s|%s\n' "$what" "$line" "$en"; fi
  done 3<< EOF
welcome|the title|caption|Vellomir 安装|Vellomir Setup
welcome|the heading|control Static 1201|欢迎使用 Vellomir 安装程序|Welcome to Vellomir Setup
welcome|the text|control Static 1202|安装程序将安装 Vellomir $display_version：只为你安装（无需管理员权限），或为这台计算机上的所有人安装，由你在下一页选择。\r\n\r\n点击 [下一步(N)] 继续。|Setup will install Vellomir $display_version: for you alone, without administrator rights, or for everyone on this computer, as you choose on the next page.\r\n\r\nClick Next to continue.
upgrade|the title|caption|Vellomir 安装|Vellomir Setup
upgrade|the text|control Static 1202|已安装 Vellomir 2.0.0；此程序将在同一文件夹中安装 $display_version 替换它。\r\n\r\n点击 [下一步(N)] 继续。|Vellomir 2.0.0 is installed; this installs $display_version in its place, in the same folder.\r\n\r\nClick Next to continue.
repair|the title|caption|Vellomir 安装|Vellomir Setup
repair|the text|control Static 1202|已安装 Vellomir $display_version；此程序将重新安装它，恢复任何缺失或损坏的文件和快捷方式。\r\n\r\n点击 [下一步(N)] 继续。|Vellomir $display_version is installed; this installs it again, putting back any missing or damaged file and shortcut.\r\n\r\nClick Next to continue.
welcome|the Next button|control Button 1|下一步(&N) >|&Next >
welcome|the Cancel button|control Button 2|取消(&C)|Cancel
scope|the title|caption|Vellomir 安装: 选择用户|Vellomir Setup: Choose Users
scope|the heading|control Static 1037|选择用户|Choose Users
scope|the subheading|control Static 1038|谁将在这台计算机上使用 Vellomir？|Who will use Vellomir on this computer?
scope|the choice for the user alone|control Button 1200|仅为我安装(&M)（无需管理员权限）|Only for &me (no administrator rights needed)
scope|the choice for everyone|control Button 1201|为这台计算机上的所有人安装(&E)（需要管理员权限）|For &everyone on this computer (asks for administrator rights)
scope|the Back button|control Button 3|< 上一步(&P)|< &Back
scope|the Next button|control Button 1|下一步(&N) >|&Next >
scope|the Cancel button|control Button 2|取消(&C)|Cancel
options|the title|caption|Vellomir 安装: 安装选项|Vellomir Setup: Installation Options
options|the heading|control Static 1037|快捷方式|Shortcuts
options|the subheading|control Static 1038|Vellomir 会在“开始”菜单中添加快捷方式。|Vellomir gets a shortcut in the Start menu.
options|the desktop shortcut's check box|control Button 1200|创建桌面快捷方式(&D)|Create a &desktop shortcut
options|the Back button|control Button 3|< 上一步(&P)|< &Back
options|the Install button|control Button 1|安装(&I)|&Install
options|the Cancel button|control Button 2|取消(&C)|Cancel
options|the branding|control Static 1028|Vellomir $version|Vellomir $version
finish|the title|caption|Vellomir 安装: 已完成|Vellomir Setup: Completed
finish|the heading|control Static 1201|Vellomir 安装程序结束|Completing Vellomir Setup
finish|the text|control Static 1202|Vellomir 已经成功安装到本机。\r\n点击 [完成(F)] 关闭安装程序。|Vellomir has been installed on your computer.\r\n\r\nClick Finish to close Setup.
finish|the Run Vellomir check box|control Button 1203|运行 Vellomir(&R)|&Run Vellomir
finish|the Back button|control Button 3|< 上一步(&P)|< &Back
finish|the Finish button|control Button 1|完成(&F)|&Finish
finish|the Cancel button|control Button 2|取消(&C)|Cancel
msi-installed|the title|caption|Vellomir 安装|Vellomir Setup
msi-installed|the message|control Static 65535|Vellomir $display_version 已由其 Windows Installer 安装包 (.msi) 为您安装。请先在“应用和功能”中卸载它，或改为安装较新的 .msi。|Vellomir $display_version is already installed for you by its Windows Installer package (.msi). Uninstall it in Apps & features first, or install a newer .msi instead.
setup-installed|the title|caption|Install Failed|Install Failed
setup-installed|the message|control Static 65535|Vellomir $display_version 已由其安装程序为您安装。请先在“应用和功能”中卸载它，或改为安装较新的安装程序。|Vellomir $display_version is already installed for you by its setup program. Uninstall it in Apps & features first, or install a newer setup program instead.
msi-newer|the title|caption|Install Failed|Install Failed
msi-newer|the message|control Static 65535|已安装较新版本的 Vellomir (99.0.0)。如要安装此较旧的版本 ($display_version)，请先卸载它。|A newer version of Vellomir (99.0.0) is already installed. Uninstall it first to install this older version ($display_version).
not-written|the title|caption|Vellomir 安装|Vellomir Setup
not-written|the message|control Static 65535|Vellomir 未安装：安装程序无法写入 $shown_dir。此计算机上的任何内容都没有改变。|Vellomir was not installed: Setup cannot write $shown_dir. Nothing on this computer was changed.
newer-installed|the title|caption|Vellomir 安装|Vellomir Setup
newer-installed|the message|control Static 65535|已安装较新版本的 Vellomir (99.0.0)。如要安装此较旧的版本 ($display_version)，请先卸载它。|A newer version of Vellomir (99.0.0) is already installed. Uninstall it first to install this older version ($display_version).
not-written|the progress line behind it|control Static 1006|正在将 Vellomir $display_version 安装到 $shown_dir|Installing Vellomir $display_version in $shown_dir
in-use|the title|caption|Vellomir 安装|Vellomir Setup
in-use|the message|control Static 65535|$shown_dir\\\\vellomir.exe 正被另一个程序使用（Vellomir 本身或病毒扫描程序）。请关闭它，然后点击“重试”；点击“取消”将保持 Vellomir 不变。|$shown_dir\\\\vellomir.exe is in use by another program (Vellomir itself, or a virus scanner). Close it, then click Retry; Cancel leaves Vellomir as it is.
cancelled|the title|caption|Vellomir 安装|Vellomir Setup
cancelled|the message|control Static 65535|Vellomir 未安装：已取消。此计算机上的任何内容都没有改变。|Vellomir was not installed: cancelled. Nothing on this computer was changed.
un-confirm|the title|caption|Vellomir 卸载: 确认|Vellomir Uninstall: Confirmation
un-in-use|the title|caption|Vellomir 卸载|Vellomir Uninstall
un-in-use|the message|control Static 65535|$shown_dir\\\\vellomir.exe 正被另一个程序使用（Vellomir 本身或病毒扫描程序）。请关闭它，然后点击“重试”；点击“取消”将保持 Vellomir 不变。|$shown_dir\\\\vellomir.exe is in use by another program (Vellomir itself, or a virus scanner). Close it, then click Retry; Cancel leaves Vellomir as it is.
un-cancelled|the title|caption|Vellomir 卸载|Vellomir Uninstall
un-cancelled|the message|control Static 65535|Vellomir 未卸载：已取消。此计算机上的任何内容都没有改变。|Vellomir was not uninstalled: cancelled. Nothing on this computer was changed.
running|the title|caption|Vellomir 安装|Vellomir Setup
running|the message|control Static 65535|另一个 Vellomir 安装程序或卸载程序正在运行。请先完成它，然后重试。|Another Vellomir setup program or uninstaller is running. Finish it first, then try again.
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
  case $lang in
  zh) locale=zh_CN.UTF-8 ;;
  en) locale=en_US.UTF-8 ;;
  esac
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

# Setup programs of other versions, each holding other bytes as its launcher.
# The last one's address holds dollar signs, which NSIS would expand.
dollar_site=${site}a\$0b\$\$c/
for v in 2.0 9.1 10.0 10.0.0~rebuilt; do
  { cat "$exe"; printf '%s' "$v"; } > "$work/$v.exe"
  v_site=$site
  [[ $v != *rebuilt ]] || v_site=$dollar_site
  "$build_setup" "$work/$v.exe" "$v" "$v_site" "$work/$v-setup.exe"
done

# logged WHAT LOG STATUS: the /LOG file (UTF-16) ends with the status.
logged() {
  local last
  last=$(iconv -f UTF-16 -t UTF-8 "$2" 2> /dev/null | tr -d '\r' | tail -n 1) || true
  equal "$1: the log's last line" "exit status $3" "$last"
}

echo "== clicked through in Chinese: Run Vellomir checked, no desktop shortcut"
snapshot fresh
click_through zh ""
status "the setup program, in Chinese" 0 "$rc"
browser_started "Run Vellomir on the last page"
installed "installed in Chinese" "$exe" "$display_version"
entry_values
[[ ! -e $(unix "$desktop_lnk") ]] || fail "a desktop shortcut that was not chosen"
echo "== clicked through again in Chinese: a repair"
click_through zh no-run repair
status "the setup program again, in Chinese" 0 "$rc"
no_browser "Run Vellomir cleared, repairing"
installed "installed again in Chinese" "$exe" "$display_version"
quiet_uninstall "after the Chinese install"
uninstalled "installed, started and uninstalled"

echo "== clicked through in English over 2.0: a desktop shortcut, Run Vellomir cleared"
snapshot fresh
run_program "$wine_run" "$(win "$work/2.0-setup.exe")" /S "/LOG=$(win "$work/2.0.log")"
status "2.0 installed silently" 0 "$rc"
logged "2.0 installed silently" "$work/2.0.log" 0
click_through en "desktop no-run" upgrade
status "the setup program, in English" 0 "$rc"
no_browser "Run Vellomir cleared"
installed "installed in English" "$exe" "$display_version"
points_at_launcher "the desktop shortcut" "$desktop_lnk" "$installed_exe"
quiet_uninstall "after the English install"
uninstalled "installed with a desktop shortcut and uninstalled"

# --- silent, versions -----------------------------------------------------------------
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
echo "== silent installs, upgrades and refused downgrades"
snapshot fresh
silent_versions 3<< EOF
a silent install of the release's|$setup|0|$display_version|$exe
an upgrade to 9.1|$work/9.1-setup.exe|0|9.1.0|$work/9.1.exe
an upgrade to 10.0, newer as a number|$work/10.0-setup.exe|0|10.0.0|$work/10.0.exe
the same version rebuilt|$work/10.0.0~rebuilt-setup.exe|0|10.0.0|$work/10.0.0~rebuilt.exe
a downgrade to 9.1|$work/9.1-setup.exe|2|10.0.0|$work/10.0.0~rebuilt.exe
a downgrade to the release's|$setup|2|10.0.0|$work/10.0.0~rebuilt.exe
EOF
entry_is "the link of an address with dollar signs" URLInfoAbout "$dollar_site"
quiet_uninstall "after the upgrades"
uninstalled "installed, upgraded and uninstalled"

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

# --- a machine that is not tidy -----------------------------------------------------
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

# The setup program (with /LOG) or the quiet uninstall command, run while
# the machine is not tidy; each case ends with STATUS and the machine as
# it was before, files and registry.
echo "== a machine that is not tidy"
# WHAT | BEFORE | WHILE | UNTIDY | COMMAND | STATUS | AFTER
while IFS='|' read -r -u 3 what before start stop command want after; do
  $before
  snapshot before
  $start
  if [[ $command == uninstall ]]; then
    command=$(entry QuietUninstallString) || fail "$what: no QuietUninstallString"
    [[ $command =~ ^\"([^\"]+)\"\ (.*)$ ]] || fail "$what: the QuietUninstallString: [$command]"
    # shellcheck disable=SC2086  # the arguments are words
    run_program "$wine_run" "${BASH_REMATCH[1]}" ${BASH_REMATCH[2]}
  else
    rm -f -- "$work/case.log"
    run_program "$wine_run" "$(win "$command")" /S "/LOG=$(win "$work/case.log")"
    logged "$what" "$work/case.log" "$want"
  fi
  status "$what" "$want" "$rc"
  $stop
  snapshot after
  unchanged "$what" before after
  $after
done 3<< EOF
a folder it cannot write|nothing|freeze|thaw|$setup|3|nothing
an upgrade that cannot replace its last file|install_and_block|nothing|nothing|$work/9.1-setup.exe|3|unblock_and_uninstall
an upgrade with vellomir.exe held open|install_release|hold_launcher|let_go|$work/9.1-setup.exe|3|uninstall_release
an uninstall with vellomir.exe held open|install_release|hold_launcher|let_go|uninstall|3|uninstall_release
a second setup program while a wizard is open|nothing|open_wizard|close_wizard|$work/9.1-setup.exe|2|nothing
the uninstaller while a wizard is open|install_release|open_wizard|close_wizard|uninstall|2|uninstall_release
EOF

# In the wizard the refusal is a message of the project's own, in the
# user's language.
echo "== a folder it cannot write, in the Chinese wizard"
snapshot before
freeze
LC_ALL=zh_CN.UTF-8 "$wine_run" "$(win "$setup")" > "$work/out" 2> "$work/err" &
setup_pid=$!
for page in welcome scope options not-written; do
  await_window "$(page_title zh "$page")"
  [[ -n $window ]] || { fail "the Chinese wizard over a folder it cannot write: no $page page"; break; }
  [[ $page != not-written ]] || read_page zh "$page"
  photograph "zh-$page-frozen"
  press "the Chinese wizard over a folder it cannot write" Return
done
setup_ended "the Chinese wizard over a folder it cannot write"
status "the Chinese wizard over a folder it cannot write" 3 "$rc"
thaw
snapshot after
unchanged "the Chinese wizard over a folder it cannot write" before after

# A wizard left open while another installation happens meets it when
# Install is clicked: refused, that installation left as it is.
echo "== a wizard left open while the .msi or a newer version installs"
# WHAT | MEANWHILE | THE MESSAGE'S PAGE | AFTERWARDS
while IFS='|' read -r -u 3 what meanwhile page undo; do
  open_wizard
  for step in welcome scope options "$page"; do
    await_window "$(page_title en "$step")"
    [[ -n $window ]] || { fail "$what: no $step page"; break; }
    [[ $step != options ]] || $meanwhile
    [[ $step != "$page" ]] || read_page en "$page"
    press "$what" Return
  done
  setup_ended "$what"
  status "$what" 2 "$rc"
  [[ ! -e $(unix "$installed_dir\\uninstall.exe") ]] || fail "$what: the setup program installed its files"
  $undo
  settle
done 3<< EOF
the .msi installed meanwhile|msi_install|msi-installed|msi_uninstall
a newer version installed meanwhile|newer_entry|newer-installed|newer_entry_gone
EOF

# In the wizard and in the uninstaller, a file in use is asked about;
# Cancel is the user's (status 1), says that nothing changed, and nothing
# did.
echo "== vellomir.exe held open: Cancel, in the wizard and in the uninstaller"
# WHAT | LANGUAGE | PROGRAM (a setup program, or the entry's uninstall
# command) | ITS PAGES AND MESSAGES, the file in use asked about in the one
# named *in-use
while IFS='|' read -r -u 3 what lang program steps; do
  install_release
  snapshot before
  hold_launcher
  if [[ $program == uninstall ]]; then
    program=$(entry UninstallString) || fail "$what: no UninstallString"
    [[ $program =~ ^\"([^\"]+)\"\ (.*)$ ]] || fail "$what: the UninstallString: [$program]"
    LC_ALL=$lang.UTF-8 "$wine_run" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" > "$work/out" 2> "$work/err" &
  else
    LC_ALL=$lang.UTF-8 "$wine_run" "$(win "$program")" > "$work/out" 2> "$work/err" &
  fi
  setup_pid=$!
  for step in $steps; do
    await_window "$(page_title "${lang%_*}" "$step")"
    [[ -n $window ]] || { fail "$what: no $step page"; break; }
    case $step in
    *in-use)
      read_page "${lang%_*}" "$step"
      press "$what" Escape
      ;;
    *cancelled)
      read_page "${lang%_*}" "$step"
      photograph "${lang%_*}-$step"
      press "$what" Return
      ;;
    *) press "$what" Return ;;
    esac
  done
  setup_ended "$what"
  status "$what" 1 "$rc"
  let_go
  snapshot after
  unchanged "$what" before after
  uninstall_release
done 3<< EOF
an upgrade in the wizard, cancelled|en_US|$work/9.1-setup.exe|welcome options in-use cancelled
the uninstaller, cancelled|zh_CN|uninstall|un-confirm un-in-use un-cancelled
EOF

# In the wizard, a file in use is asked about; Retry once it is let go
# upgrades.
echo "== vellomir.exe held open at an upgrade in the wizard: Retry once it is let go"
install_release
hold_launcher
LC_ALL=en_US.UTF-8 "$wine_run" "$(win "$work/9.1-setup.exe")" > "$work/out" 2> "$work/err" &
setup_pid=$!
for step in welcome options in-use finish; do
  await_window "$(page_title en "$step")"
  [[ -n $window ]] || { fail "the wizard with vellomir.exe held open: no $step page"; break; }
  case $step in
  in-use)
    read_page en in-use
    photograph en-in-use
    let_go
    ;;
  finish) press "the wizard's last page" alt+r ;;
  esac
  press "the wizard with vellomir.exe held open" Return
done
[[ -z $holder_pid ]] || let_go
setup_ended "the wizard with vellomir.exe held open"
settle
status "the wizard with vellomir.exe held open, then let go" 0 "$rc"
installed "upgraded after Retry" "$work/9.1.exe" 9.1.0
uninstall_release

# --- /D ----------------------------------------------------------------------------
echo "== /D: a first installation's folder, which upgrades follow"
# The user's own folder for programs, which stays.
mkdir -- "$prefix/drive_c/Apps"
snapshot fresh
default_dir=$installed_dir
installed_dir='C:\Apps\Vellomir' installed_exe='C:\Apps\Vellomir\vellomir.exe'
# WHAT | SETUP | /D | STATUS | INSTALLED VERSION AFTERWARDS | ITS LAUNCHER
while IFS='|' read -r -u 3 what program folder want after_version launcher; do
  snapshot before
  run_program "$wine_run" "$(win "$program")" /S ${folder:+"/D=$folder"}
  settle
  status "$what" "$want" "$rc"
  installed "$what" "$launcher" "$after_version"
  [[ ! -e $(unix "$default_dir") ]] || fail "$what: files in $default_dir"
  if ((want != 0)); then
    snapshot after
    unchanged "$what" before after
  fi
done 3<< EOF
/D at a first installation|$setup|$installed_dir|0|$display_version|$exe
an upgrade without /D|$work/9.1-setup.exe||0|9.1.0|$work/9.1.exe
an upgrade with /D naming its folder|$work/10.0-setup.exe|$installed_dir|0|10.0.0|$work/10.0.exe
an upgrade with /D naming another folder|$work/10.0.0~rebuilt-setup.exe|C:\Elsewhere|2|10.0.0|$work/10.0.exe
EOF
entry_is "/D: the entry's InstallLocation" InstallLocation "$installed_dir"
quiet_uninstall "after /D"
uninstalled "installed with /D, upgraded and uninstalled"

echo "== /D naming folders that are not there, with /DESKTOPSHORTCUT"
# The uninstall removes the folders the installation made, C:\Made among
# them, and keeps C:\Apps, which was there.
installed_dir='C:\Made\By Setup\Vellomir Test' installed_exe='C:\Made\By Setup\Vellomir Test\vellomir.exe'
# /D takes the rest of the command line, spaces and all, as Windows gives
# it: a word at a time, unquoted.
# shellcheck disable=SC2086  # the folder's words
run_program "$wine_run" "$(win "$setup")" /S /DESKTOPSHORTCUT /D=$installed_dir
settle
status "/D naming folders that are not there" 0 "$rc"
installed "/D naming folders that are not there" "$exe" "$display_version"
points_at_launcher "the desktop shortcut of /DESKTOPSHORTCUT" "$desktop_lnk" "$installed_exe"
quiet_uninstall "after /D naming folders that were not there"
installed_dir=$default_dir installed_exe=$default_dir\\vellomir.exe
uninstalled "installed in folders it made, and uninstalled"

# --- for everyone on the computer ------------------------------------------------
echo "== for everyone: clicked through in English, with a desktop shortcut"
snapshot fresh
for_everyone
click_through en "everyone desktop"
status "the setup program for everyone" 0 "$rc"
no_browser "the last page for everyone"
installed "installed for everyone" "$exe" "$display_version"
entry_values
points_at_launcher "the public desktop's shortcut" "$desktop_lnk" "$installed_exe"
snapshot everyone
equal "for everyone: files added to the user's profile" "" \
  "$(comm -13 "$work/fresh.files" "$work/everyone.files" | grep -F " ${user_dir#"$prefix/"}/" || true)"
equal "for everyone: values added under HKCU" "" \
  "$(comm -13 "$work/fresh.registry" "$work/everyone.registry" | grep '^HKCU' || true)"
# Silently, without a switch, an upgrade keeps the installation's scope.
silent_versions 3<< EOF
for everyone, an upgrade to 9.1|$work/9.1-setup.exe|0|9.1.0|$work/9.1.exe
for everyone, a downgrade to the release's|$setup|2|9.1.0|$work/9.1.exe
EOF
quiet_uninstall "for everyone, after the upgrade"
for_me
uninstalled "installed for everyone, upgraded and uninstalled"

# One Vellomir in each Start menu: each installation refused beside one of
# the other scope, by either installer, and nothing changed: the setup
# program with its status and the message in its /LOG, the .msi at its
# launch conditions, by the search that found the other (in its log).
install_for_everyone() {
  run_program "$wine_run" "$(win "$setup")" /S /ALLUSERS
  status "the release installed for everyone for the next case" 0 "$rc"
}
uninstall_for_everyone() {
  for_everyone
  quiet_uninstall "the installation for everyone, after the case"
  for_me
}
echo "== one Vellomir in each Start menu"
# WHAT | BEFORE | COMMAND (the setup program's switches, or an .msi) |
# STATUS | MESSAGE (for an .msi: the property of its search) | AFTER
while IFS='|' read -r -u 3 what before command want message after; do
  $before
  snapshot before
  rm -f -- "$work/case.log"
  if [[ $command == *.msi ]]; then
    run_program "$wine_run" msiexec /i "$(win "$command")" /qn /l*v "$(win "$work/case.log")"
    settle
    ((rc != 0)) || fail "$what: msiexec succeeded"
    launch_refused "$what" "$work/case.log" "$message"
  else
    # shellcheck disable=SC2086  # the switches
    run_program "$wine_run" "$(win "$setup")" /S $command "/LOG=$(win "$work/case.log")"
    status "$what" "$want" "$rc"
    iconv -f UTF-16 -t UTF-8 "$work/case.log" 2> /dev/null | tr -d '\r' | grep -qxF -- "$message" ||
      fail "$what: the log does not say: $message" "$(iconv -f UTF-16 -t UTF-8 "$work/case.log" 2> /dev/null)"
  fi
  snapshot after
  unchanged "$what" before after
  $after
done 3<< EOF
for everyone, while the user has it|install_release|/ALLUSERS|2|Vellomir $display_version is already installed for you alone. Uninstall it in Apps & features first, then install Vellomir for everyone.|uninstall_release
for everyone, while the user has the .msi's|msi_install|/ALLUSERS|2|Vellomir $display_version is already installed for you alone by its Windows Installer package (.msi). Uninstall it in Apps & features first, then install Vellomir for everyone.|msi_uninstall
for everyone, while the per-machine .msi's is there|msi_machine_install||2|Vellomir $display_version is already installed for everyone on this computer by its Windows Installer package (.msi). Uninstall it in Apps & features first, or install a newer .msi instead.|msi_machine_uninstall
for me, while the per-machine .msi's is there|msi_machine_install|/CURRENTUSER|2|Vellomir $display_version is already installed for everyone on this computer, and is in your Start menu. To install it for you alone, ask an administrator to uninstall it first.|msi_machine_uninstall
for me, while installed for everyone|install_for_everyone|/CURRENTUSER|2|Vellomir $display_version is already installed for everyone on this computer, and is in your Start menu. To install it for you alone, ask an administrator to uninstall it first.|uninstall_for_everyone
the user's .msi, while installed for everyone|install_for_everyone|$msi|refused|VELLOMIR_MACHINE_SETUP|uninstall_for_everyone
the per-machine .msi, while the user has it|install_release|$machine_msi|refused|VELLOMIR_SETUP|uninstall_release
both switches|nothing|/ALLUSERS /CURRENTUSER|2|/ALLUSERS and /CURRENTUSER cannot both be given: choose one.|nothing
EOF

# --- one Vellomir per user ----------------------------------------------------------
echo "== the .msi installed: the setup program is refused"
snapshot fresh
msi_install
snapshot msi
run_program "$wine_run" "$(win "$setup")" /S
settle
status "the setup program /S over the .msi" 2 "$rc"
# As a user sees it: the message, then nothing changed.
LC_ALL=zh_CN.UTF-8 "$wine_run" "$(win "$setup")" > "$work/out" 2> "$work/err" &
setup_pid=$!
answer_message "the setup program over the .msi" zh msi-installed zh-msi-installed
setup_ended "the message over the .msi"
status "the setup program over the .msi, on screen" 2 "$rc"
snapshot msi-after
unchanged "the setup program over the .msi" msi msi-after
msi_uninstall

echo "== the setup program installed: the .msi is refused"
run_program "$wine_run" "$(win "$setup")" /S
settle
status "the setup program /S" 0 "$rc"
snapshot setup
run_program "$wine_run" msiexec /i "$(win "$msi")" /qn
((rc != 0)) || fail "msiexec /i over the setup program: status 0"
# With its user interface, its message names the installed version, in the
# user's language.
for lang in en zh; do
  LC_ALL=$lang.UTF-8 "$wine_run" msiexec /i "$(win "$msi")" > "$work/out" 2> "$work/err" &
  setup_pid=$!
  answer_message "the .msi over the setup program, in $lang" "$lang" setup-installed "$lang-msi-over-setup" Install
  setup_ended "the .msi's message over the setup program, in $lang"
  ((rc != 0)) || fail "msiexec /i over the setup program, on screen in $lang: status 0"
done
snapshot setup-after
unchanged "the .msi over the setup program" setup setup-after
quiet_uninstall "after the refused .msi"

# --- the .msi's own --------------------------------------------------------------
build_msi=$root/desktop/weblauncher/packaging/windows/build-msi
# Packages of a newer version, stamped as the release's are.
for scope in "" --per-machine; do
  SOURCE_DATE_EPOCH=$(stat -c %Y "$msi") "$build_msi" ${scope:+"$scope"} "$work/10.0.exe" 99.0 "$site" "$work/99.0${scope:+-machine}.msi"
done

echo "== the .msi's downgrade refused, its message naming both versions in the user's language"
msiexec_ok /i "$work/99.0.msi"
for lang in en zh; do
  LC_ALL=$lang.UTF-8 "$wine_run" msiexec /i "$(win "$msi")" > "$work/out" 2> "$work/err" &
  setup_pid=$!
  answer_message "the .msi's downgrade, in $lang" "$lang" msi-newer "$lang-msi-newer" Install
  setup_ended "the .msi's downgrade message, in $lang"
  ((rc != 0)) || fail "msiexec /i of an older .msi, on screen in $lang: status 0"
done
msiexec_ok /x "$work/99.0.msi"

# Windows Installer replaces a file in use at the next restart, and says
# so with 3010 (README.md's restart).
echo "== the per-machine .msi upgraded while vellomir.exe is held open: 3010"
for_everyone
msi_machine_install
hold_launcher
run_program "$wine_run" msiexec /i "$(win "$work/99.0-machine.msi")" /qn
# Wine hands the status to its Unix parent modulo 256.
status "the per-machine upgrade with vellomir.exe held open" $((3010 % 256)) "$rc"
wine_text reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations |
  grep -qiF 'vellomir.exe' ||
  fail "the per-machine upgrade with vellomir.exe held open: no replacement at the next restart"
let_go
for_me

finish setup
