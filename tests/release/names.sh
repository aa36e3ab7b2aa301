#!/bin/bash
# Every file a release makes is named by the table of outputs alone: no
# line of the release, its companions, the package scripts and sources or
# the release checks (comments aside) writes one of the table's file names
# itself. A name counts where it stands as a word, or for a plain word
# (Release, Packages) where it follows a folder ($dist/Release). The
# launcher's own name, vellomir.exe, which the installers and their checks
# install under that name, is left out.
#
# Ends with "names: ok" or the number of failures; exits 1 on any failure.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=tests/release/shared.sh
. "$here/shared.sh"
# shellcheck source=tests/lib.sh
. "$here/../lib.sh"

# name_pattern FILE: the table's FILE as an extended regular expression, a
# version or a hash standing for any characters of a file name.
name_pattern() {
  sed 's/[.]/\\./g; s/@VERSION@/[^\/"'"'"' ]+/g; s/<sha256>/[^\/"'"'"' ]*/g' <<< "$1"
}

# The files to read: git's, so that nothing built or left over counts.
mapfile -t files < <(git -C "$root" ls-files -- scripts/release 'scripts/release-*.sh' \
  desktop/weblauncher/packaging tests/release | sort -u | grep -vx 'desktop/weblauncher/packaging/outputs.sh')

# code_lines FILE...: FILE:LINE:TEXT of each line that is not a comment
# (shell's and NSIS's whole-line ones, XML's however many lines long).
code_lines() {
  awk '
    FNR == 1 { xml = FILENAME ~ /\.wxs$/; open = 0 }
    xml {
      line = $0; text = ""
      while (line != "") {
        if (open) { i = index(line, "-->"); if (!i) { line = ""; break }; line = substr(line, i + 3); open = 0 }
        else { i = index(line, "<!--"); if (!i) { text = text line; break }
               text = text substr(line, 1, i - 1); line = substr(line, i + 4); open = 1 }
      }
      if (text ~ /[^[:space:]]/) print FILENAME ":" FNR ":" text
      next
    }
    $0 !~ /^[[:space:]]*(#|;)/ { print FILENAME ":" FNR ":" $0 }' "$@"
}

echo "== the table's file names, written outside it"
while read -r kind file; do
  [[ $kind != exe ]] || continue
  pattern=$(name_pattern "$file")
  if [[ $file =~ ^[A-Z][a-z]+$ ]]; then
    pattern="(\\\$[A-Za-z_0-9{}\"]+|[A-Za-z_0-9])/$pattern(\$|[^A-Za-z0-9_.-])"
  else
    pattern="(^|[^A-Za-z0-9_.-])$pattern(\$|[^A-Za-z0-9_-])"
  fi
  hits=$(cd "$root" && code_lines "${files[@]}" | grep -E -- "$pattern" || true)
  equal "lines naming $file (kind $kind) themselves" "" "$hits"
done < <(output_rows file)
finish names
