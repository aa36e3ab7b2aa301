#!/bin/bash
# The package scripts refuse an operator's mistake before doing anything:
# one line naming the mistake (build-setup: its message among makensis's
# own lines where makensis refuses, an insecure output name among them), a
# non-zero status, no output file, and the staged root untouched; every
# script that stamps times holds SOURCE_DATE_EPOCH to the one rule
# (package-lib.sh), and every script names a missing tool. With a
# SOURCE_DATE_EPOCH at either end of that rule, or later than the build,
# every entry of both Linux packages carries that time; the package appears
# in its folder only by a rename, whole, though TMPDIR is another file
# system, and nothing is left behind. build-rpm refuses to make an rpm that
# rpm 4.11 would refuse.
#
#   package-scripts.sh
#
# Ends with "package scripts: ok" or the number of failures.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
root=$(git -C "$here" rev-parse --show-toplevel)
packaging=$root/desktop/weblauncher/packaging
work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-package-scripts.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
# shellcheck source=../lib.sh
. "$here/../lib.sh"

# A staged root as far as the scripts look before refusing.
stage=$work/stage
mkdir -p "$stage/usr/bin" "$work/out"
printf '#!/bin/sh\n' > "$stage/usr/bin/vellomir"
chmod 755 "$stage/usr/bin/vellomir"
# A staged root whose program needs a library beyond the C library's.
cxx=$work/cxx
mkdir -p "$cxx/usr/bin"
cp "$(command -v cmake)" "$cxx/usr/bin/vellomir"
listing() { find "$stage" -printf '%M %T@ %s %P\n' | sort; }
before=$(listing)
# A time every script takes, for the cases about something else.
epoch=1767225600

# refused NAME MESSAGE: the script just run (status in $rc, output in
# $work/stdout and $work/stderr) refused in one line, beginning with its
# name and saying MESSAGE, and wrote nothing into $work/out.
refused() {
  local name=$1 message=$2 err
  ((rc != 0)) || fail "$name: should be refused"
  err=$(cat "$work/stderr")
  [[ $err == "${name%% *}: "*"$message"* && $err != *$'\n'* ]] ||
    fail "$name: one line saying '$message' expected" "$err"
  equal "$name: standard output" "" "$(cat "$work/stdout")"
  equal "$name: files written" "" "$(ls -A "$work/out")"
}

echo "== refusals of build-deb and build-rpm"
# script|what|SOURCE_DATE_EPOCH|root|version|site|output|message part
while IFS='|' read -r script what time dir version site output message; do
  rm -rf "$work/out" && mkdir "$work/out"
  out=$work/out/$output
  set +e
  SOURCE_DATE_EPOCH=$time "$packaging/$script" "${dir/#STAGE/$stage}" "$version" "$site" "$out" \
    > "$work/stdout" 2> "$work/stderr"
  rc=$?
  set -e
  refused "${script##*/} $what" "$message"
done << EOF
debian/build-deb|without SOURCE_DATE_EPOCH||STAGE|1.0|https://example.org/|v.deb|SOURCE_DATE_EPOCH
debian/build-deb|with a SOURCE_DATE_EPOCH not in seconds|yesterday|STAGE|1.0|https://example.org/|v.deb|SOURCE_DATE_EPOCH
debian/build-deb|without a staged launcher|$epoch|$work/none|1.0|https://example.org/|v.deb|no staged install root
debian/build-deb|with a version dpkg refuses|$epoch|STAGE|one|https://example.org/|v.deb|cannot name the package
debian/build-deb|with an empty site|$epoch|STAGE|1.0||v.deb|site
debian/build-deb|with an output not a .deb|$epoch|STAGE|1.0|https://example.org/|v.rpm|must be a .deb
debian/build-deb|with an output in a missing folder|$epoch|STAGE|1.0|https://example.org/|none/v.deb|no folder
debian/build-deb|with a launcher that is no Linux program|$epoch|STAGE|1.0|https://example.org/|v.deb|usr/bin/vellomir is not a Linux program for x86-64 or ARM64
debian/build-deb|with a launcher needing more than the C library|$epoch|$cxx|1.0|https://example.org/|v.deb|usr/bin/vellomir needs libcurl.so.4, which is not the C library's
rpm/build-rpm|without SOURCE_DATE_EPOCH||STAGE|1.0|https://example.org/|v.rpm|SOURCE_DATE_EPOCH
rpm/build-rpm|without a staged launcher|$epoch|$work/none|1.0|https://example.org/|v.rpm|no staged install root
rpm/build-rpm|with a '-' in the version|$epoch|STAGE|1.0-2|https://example.org/|v.rpm|cannot name the package
rpm/build-rpm|with a version not starting with a digit|$epoch|STAGE|v1.0|https://example.org/|v.rpm|cannot name the package
rpm/build-rpm|with an empty site|$epoch|STAGE|1.0||v.rpm|site
rpm/build-rpm|with an output not an .rpm|$epoch|STAGE|1.0|https://example.org/|v.deb|must be an .rpm
rpm/build-rpm|with an output in a missing folder|$epoch|STAGE|1.0|https://example.org/|none/v.rpm|no folder
rpm/build-rpm|with a launcher that is no Linux program|$epoch|STAGE|1.0|https://example.org/|v.rpm|usr/bin/vellomir is not a Linux program for x86-64 or ARM64
EOF
for script in debian/build-deb rpm/build-rpm; do
  set +e
  SOURCE_DATE_EPOCH=$epoch "$packaging/$script" "$stage" 1.0 > /dev/null 2> "$work/stderr"
  rc=$?
  set -e
  ((rc != 0)) && grep -qF "usage: ${script##*/}" "$work/stderr" ||
    fail "${script##*/} with two arguments: the usage line expected" "$(cat "$work/stderr")"
done
equal "the staged root after the refusals" "$before" "$(listing)"

echo "== refusals of build-setup"
# Any file as the executable; another build's uninstaller (for another
# site), signed with a throwaway key.
build_setup=$packaging/windows/build-setup
setup_in=$work/setup
mkdir -p "$setup_in/refused"
printf 'MZ' > "$setup_in/vellomir.exe"
"$build_setup" --uninstaller "$setup_in/vellomir.exe" 1.0 https://example.org/other/ "$setup_in/uninstaller.exe"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Vellomir setup check" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$setup_in/signer.key" -out "$setup_in/signer.pem" 2> /dev/null
osslsigncode sign -certs "$setup_in/signer.pem" -key "$setup_in/signer.key" -h sha256 \
  -in "$setup_in/uninstaller.exe" -out "$setup_in/signed-uninstaller.exe" > /dev/null
# what|version|output|message part|options
while IFS='|' read -r -u 3 what ver output message options; do
  set +e
  # shellcheck disable=SC2086  # the options are words
  "$build_setup" $options "$setup_in/vellomir.exe" "$ver" https://example.org/ "$output" \
    > "$work/stdout" 2> "$work/stderr"
  rc=$?
  set -e
  ((rc != 0)) || fail "build-setup with $what: status 0"
  grep -qF -- "$message" "$work/stderr" || fail "build-setup with $what: no message saying: $message" "$(cat "$work/stderr")"
  [[ -z $(ls -A "$setup_in/refused") ]] || fail "build-setup with $what: left files" "$(ls -A "$setup_in/refused")"
  rm -rf -- "$setup_in/refused" && mkdir "$setup_in/refused"
done 3<< EOF
a version without a number|v1.0|$setup_in/refused/x-setup.exe|cannot name the setup program|
a major version of 256|256.0|$setup_in/refused/x-setup.exe|255.255.65535|
an output not named .exe|1.0|$setup_in/refused/x.msi|.exe|
an output in a missing folder|1.0|$setup_in/refused/none/x-setup.exe|no folder|
the name setup.exe, which Windows starts with compatibility shims|1.0|$setup_in/refused/setup.exe|Insecure filename|
an unsigned uninstaller as the signed one|1.0|$setup_in/refused/x-setup.exe|no signature to remove|--signed-uninstaller $setup_in/vellomir.exe
another uninstaller as the signed one|1.0|$setup_in/refused/x-setup.exe|not this build's uninstaller|--signed-uninstaller $setup_in/signed-uninstaller.exe
EOF

echo "== the rules every package script shares"
# What the scripts look at before refusing: any file as the executable, a
# Mach-O program's first bytes for each processor.
printf 'MZ' > "$work/vellomir.exe"
printf '\xcf\xfa\xed\xfe\x0c\x00\x00\x01' > "$work/arm64"
printf '\xcf\xfa\xed\xfe\x07\x00\x00\x01' > "$work/x86_64"
# run_script SCRIPT [OPTION...]: SCRIPT with arguments it takes (the site
# $script_site if set), its output in $work/out; status in $rc, its output
# in $work/stdout and $work/stderr.
run_script() {
  local script=$1 site=${script_site-https://example.org/}
  local -a args=()
  shift
  case $script in
  debian/build-deb) args=("$stage" 1.0 "$site" "$work/out/v.deb") ;;
  rpm/build-rpm) args=("$stage" 1.0 "$site" "$work/out/v.rpm") ;;
  windows/build-msi) args=("$work/vellomir.exe" 1.0 "$site" "$work/out/v.msi") ;;
  windows/build-setup) args=("$work/vellomir.exe" 1.0 "$site" "$work/out/v-setup.exe") ;;
  macos/build-app) args=("$work/arm64" "$work/x86_64" 1.0 "$work/out/v.zip") ;;
  esac
  rm -rf "$work/out" && mkdir "$work/out"
  set +e
  "$packaging/$script" "$@" "${args[@]}" > "$work/stdout" 2> "$work/stderr"
  rc=$?
  set -e
}

# SOURCE_DATE_EPOCH|message part, for every script that stamps times.
epoch_cases=$(cat << 'EOF'
|SOURCE_DATE_EPOCH must be set
yesterday|SOURCE_DATE_EPOCH must be whole seconds since 1970, not: yesterday
-1|SOURCE_DATE_EPOCH must be whole seconds since 1970, not: -1
315532799|SOURCE_DATE_EPOCH 315532799 is before 1980-01-01, earlier than a zip can hold
2147483648|SOURCE_DATE_EPOCH 2147483648 is after 2038-01-19, beyond what the packages can hold
99999999999999999999|SOURCE_DATE_EPOCH 99999999999999999999 is after 2038-01-19
1767225600000|SOURCE_DATE_EPOCH 1767225600000 is after 2038-01-19, beyond what the packages can hold (milliseconds? it is whole seconds)
EOF
)
for script in debian/build-deb rpm/build-rpm windows/build-msi macos/build-app; do
  while IFS='|' read -r time message; do
    SOURCE_DATE_EPOCH=$time run_script "$script"
    refused "${script##*/} with SOURCE_DATE_EPOCH '$time'" "$message"
  done <<< "$epoch_cases"
done

# A PATH of every program but the one taken away.
bin=$work/bin
mkdir "$bin"
IFS=: read -ra dirs <<< "$PATH"
for dir in "${dirs[@]}"; do ln -s "$dir"/* "$bin"/ 2> /dev/null || true; done
# script and options|the tool taken away
while IFS='|' read -r call tool; do
  read -ra words <<< "$call"
  name="${words[0]##*/}${words[1]:+ ${words[1]}} without $tool"
  real=$(readlink "$bin/$tool") || { fail "$name: $tool is not installed here"; continue; }
  rm "$bin/$tool"
  PATH=$bin SOURCE_DATE_EPOCH=$epoch run_script "${words[@]}"
  ln -s "$real" "$bin/$tool"
  refused "$name" "$tool not found: run scripts/install-deps"
done << EOF
debian/build-deb|readelf
rpm/build-rpm|rpmbuild
windows/build-msi|wixl
windows/build-setup|makensis
windows/build-setup --signed-uninstaller $work/vellomir.exe|osslsigncode
macos/build-app|llvm-lipo-14
EOF

echo "== the release's rule for a site, in every script that takes one"
# site|message, as the release refuses it too (tests/release/refusals.sh); a
# line end in the site is shown as '?'.
mapfile -t site_cases << 'EOF'
|the launcher refuses the site '': the site address must begin with https:// or http://
http://example.org/app/|the site 'http://example.org/app/' is not https: a release opens the application over TLS only
https://exa"mple.org/|the launcher refuses the site 'https://exa"mple.org/': the site address has a character that does not belong in one
https://exa mple.com/|the launcher refuses the site 'https://exa mple.com/': the site address has a character that does not belong in one
https://[::1/|the launcher refuses the site 'https://[::1/': the site address does not parse
https://me@example.org/|the launcher refuses the site 'https://me@example.org/': the site address must name a host
ftp://example.org/|the launcher refuses the site 'ftp://example.org/': the site address must begin with https:// or http://
HTTPS://example.org/|the site 'HTTPS://example.org/' must begin with https:// in lower case
https://Example.ORG/App/|the site 'https://Example.ORG/App/' must name its host in lower case (example.org)
https://example.org:0/|the site 'https://example.org:0/' has port 0, which no browser can reach
https://example.org:99999/|the site 'https://example.org:99999/' has port 99999, which no browser can reach
EOF
site_cases+=($'https://example.org/a\nb/|the launcher refuses the site \'https://example.org/a?b/\': the site address has a character that does not belong in one')
for script in debian/build-deb rpm/build-rpm windows/build-msi windows/build-setup; do
  for case in "${site_cases[@]}"; do
    site=${case%%|*}
    script_site=$site SOURCE_DATE_EPOCH=$epoch run_script "$script"
    refused "${script##*/} with the site '$site'" "${case#*|}"
  done
done

echo "== packages at both ends of SOURCE_DATE_EPOCH's range and later than the build, TMPDIR another file system"
# A whole staged root: every file the rpm's recipe names, and a real
# program that needs the C library alone, for the scripts to read. Its own times are today's.
full=$work/full
for f in usr/share/applications/vellomir.desktop usr/share/metainfo/app.vellomir.Vellomir.metainfo.xml \
  usr/share/icons/hicolor/16x16/apps/vellomir.png usr/share/man/man1/vellomir.1.gz usr/share/doc/vellomir/copyright; do
  mkdir -p "$(dirname "$full/$f")"
  printf 'stand-in\n' > "$full/$f"
done
mkdir -p "$full/usr/bin"
cp /bin/true "$full/usr/bin/vellomir"
later=2000000000  # 2033, after this build and within every format's range
((later > $(date +%s))) || { echo "package scripts: $later is no longer in the future; pick a later time" >&2; exit 1; }

# watch FOLDER EVENTS: records in EVENTS, in the background, how each name in
# FOLDER comes about (create, write, moved_to), until a file named .watched
# is made there (`watched FOLDER`) or ten minutes have passed; returns once
# it watches.
watch() {
  : > "$work/watching"
  python3 - "$1" "$2" > "$work/watching" << 'PY' &
import ctypes, os, select, struct, sys
folder, record = sys.argv[1], sys.argv[2]
libc = ctypes.CDLL(None, use_errno=True)
words = {0x100: "create", 0x2: "write", 0x80: "moved_to"}  # IN_CREATE, IN_MODIFY, IN_MOVED_TO
fd = libc.inotify_init1(0)
if fd < 0 or libc.inotify_add_watch(fd, folder.encode(), sum(words)) < 0:
    sys.exit("inotify: " + os.strerror(ctypes.get_errno()))
print("watching", flush=True)
with open(record, "w") as out:
    while True:
        if not select.select([fd], [], [], 600)[0]:
            sys.exit("no .watched after ten minutes")
        data, at = os.read(fd, 65536), 0
        while at < len(data):
            _, mask, _, size = struct.unpack_from("iIII", data, at)
            name = data[at + 16:at + 16 + size].rstrip(b"\0").decode()
            at += 16 + size
            if name == ".watched":
                sys.exit()
            out.writelines(f"{word} {name}\n" for bit, word in words.items() if mask & bit)
PY
  watcher=$!
  local _
  for _ in {1..200}; do
    [[ ! -s $work/watching ]] || return 0
    sleep 0.05
  done
  fail "no watcher of $1"
}
watched() {
  touch "$1/.watched"
  wait "$watcher" || fail "the watcher of $1 failed"
  rm -f "$1/.watched"
}

mkdir -p "$work/tmp"
for time in 315532800 "$later" 2147483647; do
  for made in debian/build-deb:v.deb rpm/build-rpm:v.rpm; do
    script=${made%%:*} name=${made#*:}
    out=$work/out/$name what="${script##*/} with SOURCE_DATE_EPOCH $time"
    rm -rf "$work/out" && mkdir "$work/out"
    watch "$work/out" "$work/events"
    # TMPDIR a file system of its own, in a mount namespace of this run's
    # own; what the script leaves there is listed after it.
    # shellcheck disable=SC2016  # the wrapper's own shell expands these
    if ! unshare -m sh -c 'tmp=$1 && shift && mount -t tmpfs -o size=64m tmpfs "$tmp" && "$@" && ls -A "$tmp"' \
      sh "$work/tmp" env TMPDIR="$work/tmp" SOURCE_DATE_EPOCH="$time" "$packaging/$script" "$full" 1.0 \
      https://example.org/ "$out" > "$work/left" 2> "$work/stderr"; then
      watched "$work/out"
      fail "$what failed" "$(cat "$work/stderr")"
      continue
    fi
    watched "$work/out"
    equal "$what: left in TMPDIR" "" "$(cat "$work/left")"
    equal "$what: left beside the package" "$name" "$(ls -A "$work/out")"
    # A reader of the folder sees no package, or all of it.
    equal "$what: how the package came into its folder" "moved_to $name" \
      "$(awk -v name="$name" '$2 == name' "$work/events")"
    case $out in
    *.deb)
      # Every member of both archives: data and control.
      entries=$(python3 - "$out" << 'PY'
import io, subprocess, sys, tarfile
for opt in ("--fsys-tarfile", "--ctrl-tarfile"):
    data = subprocess.run(["dpkg-deb", opt, sys.argv[1]], check=True, capture_output=True).stdout
    for m in tarfile.open(fileobj=io.BytesIO(data)):
        print(m.mtime, m.name)
PY
      ) ;;
    *.rpm) entries=$(rpm -qp --qf '[%{FILEMTIMES} %{FILENAMES}\n]%{BUILDTIME} (build time)\n' "$out" 2> /dev/null) ;;
    esac
    [[ -n $entries ]] || fail "$what: no entries read from $out"
    equal "$what: entries not stamped with that time" "" "$(awk -v t="$time" '$1 != t' <<< "$entries")"
  done
done

echo "== a recipe with a boolean dependency"
# rpm 4.11 (RHEL 7, SLE 12) refuses a package needing rpmlib(RichDependencies):
# build-rpm refuses to make one, here from a copy of the tree whose recipe
# has the (a or b) the rpm once had.
tree=$work/tree
mkdir -p "$tree"
cp -a "$root/desktop" "$root/scripts" "$tree/"
sed -i 's/^Suggests: .*/Suggests: (zenity or kdialog)/' "$tree/desktop/weblauncher/packaging/rpm/vellomir.rpm.in"
grep -qxF 'Suggests: (zenity or kdialog)' "$tree/desktop/weblauncher/packaging/rpm/vellomir.rpm.in" ||
  fail "no Suggests line in the recipe to make boolean"
rm -rf "$work/out" && mkdir "$work/out"
set +e
SOURCE_DATE_EPOCH=$epoch "$tree/desktop/weblauncher/packaging/rpm/build-rpm" "$full" 1.0 https://example.org/ \
  "$work/out/v.rpm" > "$work/stdout" 2> "$work/stderr"
rc=$?
set -e
refused "build-rpm with (zenity or kdialog)" "needs rpmlib(RichDependencies), which rpm 4.11 (RHEL 7, SLE 12) lacks"

finish "package scripts"
