# shellcheck shell=bash
# What the release checks share (bash, sourced; they set `dist` where they
# use it): the names of a release's files (outputs.sh), a clone of the commit
# under test, a made-up previous release in dist/, and a record of dist/.

# shellcheck source=desktop/weblauncher/packaging/outputs.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../desktop/weblauncher/packaging/outputs.sh"

# dist_files DIR: every file in DIR, one a line, sorted, a repodata file's
# SHA-256 written as outputs.sh writes it.
dist_files() {
  (cd "$1" && find . -type f | sed 's|^\./||; s|^repodata/[0-9a-f]\{64\}-|repodata/<sha256>-|' | LC_ALL=C sort)
}

# planned_files LOG: the files a `scripts/release --plan` said dist/ will hold.
planned_files() {
  sed -n 's/^  \([^ ]*\).*/\1/p' "$1" | LC_ALL=C sort
}

# clone_head ROOT DIR: the commit checked out in ROOT, cloned into DIR.
clone_head() {
  git clone -q --no-checkout "$1" "$2"
  git -C "$2" checkout -q --detach "$(git -C "$1" rev-parse HEAD)"
}

# previous_release: dist/ holding the files a release makes, with made-up
# contents, and their SHA256SUMS.
previous_release() {
  local exe deb
  exe=$(output_name exe 2.0.0) deb=$(output_name deb 2.0.0)
  # shellcheck disable=SC2154  # dist: set by the check that sources this file
  rm -rf "$dist"
  mkdir "$dist"
  head -c 4096 /dev/urandom > "$dist/$exe"
  head -c 8192 /dev/urandom > "$dist/$deb"
  chmod 755 "$dist/$exe"
  chmod 644 "$dist/$deb"
  (cd "$dist" && sha256sum "$exe" "$deb" > "$(output_name sums 2.0.0)")
  touch -d @1700000000 "$dist"/*
}

# snapshot: names, types, modes, sizes, times and contents of all in dist/.
snapshot() {
  (cd "$dist" && find . -printf '%p %y %m %s %T@\n' | sort && find . -type f -exec sha256sum {} + | sort)
}
