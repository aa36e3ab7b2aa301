# shellcheck shell=bash
# A previous release in a checkout's dist/, and a record of dist/ to compare
# (bash, sourced by the release checks; they set `dist`).

# previous_release: dist/ holding the files a release makes, with made-up
# contents, and their SHA256SUMS.
previous_release() {
  # shellcheck disable=SC2154  # dist: set by the check that sources this file
  rm -rf "$dist"
  mkdir "$dist"
  head -c 4096 /dev/urandom > "$dist/vellomir.exe"
  head -c 8192 /dev/urandom > "$dist/vellomir_2.0.0_amd64.deb"
  chmod 755 "$dist/vellomir.exe"
  chmod 644 "$dist/vellomir_2.0.0_amd64.deb"
  (cd "$dist" && sha256sum vellomir.exe vellomir_2.0.0_amd64.deb > SHA256SUMS)
  touch -d @1700000000 "$dist"/*
}

# snapshot: names, types, modes, sizes, times and contents of all in dist/.
snapshot() {
  (cd "$dist" && find . -printf '%p %y %m %s %T@\n' | sort && find . -type f -exec sha256sum {} + | sort)
}
