#!/bin/bash
# scripts/wine-prefix's template, with a stand-in Wine that makes a prefix
# of a few files, slowly: two prefixes made at once are both whole and
# share one template; the next is copied without Wine making one; another
# Wine version, another version of the script or another home makes a new
# template; an old prefix is replaced, and the cache folder keeps nothing
# half made. Without a cache folder, Wine makes the prefix itself.
#
#   wine-prefix.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-wine-prefix.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
# shellcheck source=../lib.sh
. "$here/../lib.sh"

# The script beside a stand-in wine-run, which counts the prefixes Wine made
# in $work/made. Its "Wine" says the version in $work/version.
scripts=$work/scripts
mkdir -p "$scripts" "$work/wine"
cp "$here/../../scripts/wine-prefix" "$here/../../scripts/cache-dir" "$scripts/"
printf '#!/bin/sh\ncat "%s"\n' "$work/version" > "$work/wine/wine64"
echo "wine-8.0" > "$work/version"
cat > "$scripts/wine-run" << EOF
#!/bin/sh
case \$1 in
--dir) echo "$work/wine"; exit 0 ;;
--server) exit 0 ;;
wineboot)
  mkdir -p "\$VELLOMIR_WINEPREFIX/drive_c/windows/Fonts"
  sleep 1
  echo "made" > "\$VELLOMIR_WINEPREFIX/system.reg"
  echo "\$VELLOMIR_WINEPREFIX" >> "$work/made" ;;
reg) echo "\$*" >> "\$VELLOMIR_WINEPREFIX/system.reg" ;;
esac
EOF
chmod 755 "$work/wine/wine64" "$scripts"/*
export XDG_CACHE_HOME=$work/cache
templates=$XDG_CACHE_HOME/vellomir/wine-prefix
: > "$work/made"

# made_by_wine: how many prefixes Wine has made so far.
made_by_wine() { wc -l < "$work/made"; }

# whole WHAT PREFIX: the prefix holds what Wine and the script put there.
whole() {
  equal "$1: the registry" "made" "$(head -n 1 "$2/system.reg" 2> /dev/null)"
  local links
  links=$(grep -c 'FontLink' "$2/system.reg" || true)
  [[ ! -f /usr/share/fonts/truetype/wqy/wqy-microhei.ttc ]] || equal "$1: the font links" 4 "$links"
}

# templates_now: the template folders, and anything else left in the cache.
templates_now() { find "$templates" -mindepth 1 -maxdepth 1 2> /dev/null | wc -l; }

echo "== two at once"
"$scripts/wine-prefix" "$work/a" & first=$!
"$scripts/wine-prefix" "$work/b" || fail "the second wine-prefix failed"
wait "$first" || fail "the first wine-prefix failed"
whole "the first of two at once" "$work/a"
whole "the second of two at once" "$work/b"
equal "the cache folder after two at once: one template, nothing half made" 1 "$(templates_now)"

echo "== the next, copied"
before=$(made_by_wine)
echo "an old file" > "$work/a/old"
"$scripts/wine-prefix" "$work/a"
whole "a copy" "$work/a"
equal "prefixes Wine made for a copy" "$before" "$(made_by_wine)"
[[ ! -e $work/a/old ]] || fail "the old prefix's file is still there"
echo "changed" > "$work/a/system.reg"
"$scripts/wine-prefix" "$work/c"
whole "a copy after another copy changed" "$work/c"

# new_template WHAT: the next prefix has Wine make a new template.
new_template() {
  local before count
  before=$(made_by_wine) count=$(templates_now)
  "$scripts/wine-prefix" "$work/d"
  whole "$1" "$work/d"
  equal "$1: prefixes Wine made" $((before + 1)) "$(made_by_wine)"
  equal "$1: templates" $((count + 1)) "$(templates_now)"
}
echo "== a new template for each"
echo "wine-9.0" > "$work/version"
new_template "another Wine version"
echo "# another version of the script" >> "$scripts/wine-prefix"
new_template "another version of the script"
HOME=$work/home new_template "another home"

echo "== no cache folder"
before=$(made_by_wine)
env -u HOME -u XDG_CACHE_HOME "$scripts/wine-prefix" "$work/e"
whole "without a cache folder" "$work/e"
equal "prefixes Wine made without a cache folder" $((before + 1)) "$(made_by_wine)"

finish wine-prefix
