#!/bin/bash
# The release judges a site before anything is built, with a second reading
# of the launcher's check (scripts/site_check.py). This holds the two to the
# same verdict, message for message, on every address the unit tests name,
# the fuzz seeds, hand-picked corners and many generated addresses made of
# the pieces the check reads (schemes, brackets, escapes, ports, users).
#
# Ends with "site check: ok" or the number of failures; exits 1 on any failure.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-site-check.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
# shellcheck source=../lib.sh
. "$here/../lib.sh"

# The launcher's own check, as compiled into it.
g++ -std=c++20 -O1 -I "$root/desktop/weblauncher" -o "$work/site_verdict" \
  "$here/site_verdict.cc" "$root/desktop/weblauncher/site.cc"

python3 - "$root/desktop/weblauncher/site_test.cc" "$root/fuzz/corpus/site_fuzz" > "$work/addresses" << 'PY'
import os, random, re, sys

out = []
# Every string literal of the unit tests, C escapes undone.
source = open(sys.argv[1], encoding="utf-8").read()
for literal in re.findall(r'"((?:[^"\\\n]|\\.)*)"', source):
    text = re.sub(r'\\(x[0-9a-fA-F]{1,2}|[0-7]{1,3}|.)', lambda m: {
        "n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'"}.get(
        m.group(1), chr(int(m.group(1)[1:], 16)) if m.group(1)[0] == "x"
        else chr(int(m.group(1), 8)) if m.group(1)[0] in "01234567" else m.group(1)), literal)
    out.append(text.encode("utf-8"))
for name in sorted(os.listdir(sys.argv[2])):
    out.append(open(os.path.join(sys.argv[2], name), "rb").read())
out += [s.encode() for s in [
    "", ":", "//", "///x", "https:", "https:/", "https://", "https:///", "http://a", "HTTPS://A/",
    "https://[::1]/", "https://[::]/", "https://[1::2::3]/", "https://[1:2:3:4:5:6:7:8]/",
    "https://[1:2:3:4:5:6:7::8]/", "https://[::1.2.3.4]/", "https://[::1.2.3.256]/",
    "https://[::01.2.3.4]/", "https://[fe80::1%25eth0]/", "https://[fe80::1%25]/",
    "https://[fe80::1%eth0]/", "https://[::1]:/", "https://[::1]x/", "https://a[b/",
    "https://u@h/", "https://@h/", "https://h:80:80/", "https://%80x/", "https://%7fx/",
    "https://%25/", "https://h/%", "https://h/%a", "https://h/#%", "https://h/?%", "a:b/c",
    "a/b:c", ":x", "1http://h/", "ht+tp://h/", "mailto:x@y", "https:h", "https://h%2/",
]]
# Generated: pieces the check reads, joined at random (fixed seed: the same
# addresses every run).
pieces = ["https", "http", "HTTP", "ftp", "h", "x1", "://", ":", "/", "//", "?", "#", "@", "[", "]",
          "::", ".", "%", "%25", "%2", "%41", "%80", "%zz", "1", "255", "256", "01", "1.2.3.4",
          "ffff", "12345", "fe80", "-", "_", "~", "!", "$", "&", "(", "+", ",", ";", "=", "<",
          "'", "\\", "`", '"', " ", "é", "\t", "0:0:0:0:0:0:0:0", "eth0"]
rng = random.Random(20261216)
for _ in range(30000):
    head = rng.choice(["https://", "http://", "", "https://[", "https://u@", "HtTpS://"])
    out.append((head + "".join(rng.choice(pieces) for _ in range(rng.randint(0, 8)))).encode())
# One a line: a line end cannot be part of an address here.
sys.stdout.buffer.write(b"".join(a.replace(b"\n", b"") + b"\n" for a in out))
PY

"$work/site_verdict" < "$work/addresses" > "$work/launcher"
python3 "$root/scripts/site_check.py" < "$work/addresses" > "$work/release"
count=$(wc -l < "$work/addresses")
if cmp -s "$work/launcher" "$work/release"; then
  echo "the same verdict on $count addresses ($(grep -cx ok "$work/launcher") accepted)"
else
  fail "the release's reading of a site and the launcher's differ" \
    "$(paste -d $'\x1f' "$work/addresses" "$work/launcher" "$work/release" |
      awk -F $'\x1f' '$2 != $3 { print "[" $1 "] launcher: " $2 "; release: " $3 }' | head -n 10)"
fi
[[ $(wc -l < "$work/release") == "$count" ]] || fail "not one verdict per address"

# The single-address form, as the release calls it.
for row in "https://example.org/app/|0|https" "HTTP://example.org/|0|http" \
  "https://exa mple.com/|1|the site address has a character that does not belong in one"; do
  IFS='|' read -r address want_status want_out <<< "$row"
  run_program python3 "$root/scripts/site_check.py" "$address"
  equal "site_check.py '$address'" "$want_status|$want_out" "$rc|$(cat "$work/out")"
done
finish "site check"
