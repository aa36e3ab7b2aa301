#!/bin/bash
# Checks of scripts/release as its users meet it, on a clone of the
# checked-out commit, for a site and version other than the defaults:
#
#   - two releases in two clones are byte-identical (reproducible.sh);
#   - the Windows Installer package installs, starts, repairs, upgrades,
#     refuses a downgrade and uninstalls cleanly under Wine (installer.sh);
#   - the setup program, clicked through in Chinese and in English under
#     Wine, installs, starts the launcher, upgrades, refuses a downgrade and
#     the .msi refuses it and it the .msi, and uninstalls cleanly
#     (setup.sh; its pages' screenshots and texts in
#     build/release-checks/setup-shots); it holds against a local attacker:
#     no program planted in Temp runs, for everyone no folder outside
#     Program Files, the hand-over's status and log are the elevated run's,
#     links at its staging names are not written through
#     (setup-security.sh);
#   - no script or check writes a name of the table of outputs itself
#     (names.sh); the setup program's logic shows no text of its own, only
#     its language files' (setup-texts.sh); dist/ holds the files the table of outputs names, and
#     those the release's --plan named; its SBOM is valid and describes them
#     (sbom.sh); the Debian package and the rpm are what they should be
#     (deb.sh, which runs rpm.sh); the package scripts refuse an operator's
#     mistakes and stamp every entry with SOURCE_DATE_EPOCH, even a later
#     one (package-scripts.sh); the macOS zip passes tests/macos/check.sh
#     for this release's site, version and time; the Debian package installs
#     and is read by the software centre's tools on minimal Debian 11 and 13
#     systems (debian-roots.sh, beside the others);
#   - signed with throwaway keys, in a file and on a token, with timestamps
#     and with OpenPGP, the release's signatures verify and its unsigned
#     bytes are the unsigned release's (signing.sh); its apt and rpm
#     repositories install and upgrade through apt and dnf, and refuse what
#     the key did not sign (repository.sh, run by signing.sh); a signature
#     spoiled at signing, for each signed file, is refused (spoiled.sh);
#   - the refusals (refusals.sh), interrupts (interrupt.sh) and two releases
#     at once (concurrent.sh).
#
# The checks of the installers under Wine run beside the others, their
# output shown when those end.
#
# Ends with "release: ok" or the number of failures; exits 1 on any failure.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
root=$(git -C "$here" rev-parse --show-toplevel)
# The Windows executable's file checks (PE32+, GUI, imports, icon group).
exe_checks=$root/tests/windows/exe-checks.sh

site=https://example.org/app/
version=2.1.0~rc1
settings=("-DVELLOMIR_SITE=$site" "-DVELLOMIR_VERSION=$version")
# shellcheck source=tests/release/shared.sh
. "$here/shared.sh"
app=$(output_name app "$version")

work=$(mktemp -d "${TMPDIR:-/tmp}/vellomir-release-check.XXXXXX")
clone=$work/clone
# The checks run beside the others (beside, below): ended with this one.
side_pids=() side_names=()
cleanup() {
  ((${#side_pids[@]} == 0)) || kill "${side_pids[@]}" 2> /dev/null || true
  wait 2> /dev/null || true
  rm -rf -- "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# shellcheck source=../lib.sh
. "$here/../lib.sh"
share_compiler_cache

# --- the names users are promised -------------------------------------------------
# Every versioned file name in the README is one the table of outputs gives,
# and the other way round: a release names its files by the table alone.
echo "== the file names README.md promises"
equal "the versioned file names in README.md and in the table of outputs" \
  "$(grep -o '`[^`]*<version>[^`]*`' "$root/README.md" | tr -d '`' | tr ' ' '\n' | sed -n 's|^\./||; /<version>/p' |
    LC_ALL=C sort -u)" \
  "$(for kind in $(output_kinds openpgp repository); do output_name "$kind" '<version>'; done | grep -F '<version>' |
    LC_ALL=C sort -u)"

"$here/names.sh" || fail "a file name is written outside the table of outputs (see above)"
"$here/setup-texts.sh" || fail "a text of the setup program is not its language files' (see above)"

# --- reproducible, and the unsigned release ------------------------------------
"$here/reproducible.sh" --keep-clone "$clone" "${settings[@]}" ||
  fail "two releases of the same commit differ (see above)"
[[ -d $clone/dist ]] || { fail "no release was made"; finish release; }
epoch=$(git -C "$clone" log -1 --format=%ct)
unsigned=$work/unsigned
cp -a "$clone/dist" "$unsigned"
native_build=$clone/build/release/native

echo "== dist/ of the unsigned release"
equal "files in dist/, as the table of outputs names them" "$(release_files "$version")" "$(dist_files "$unsigned")"
# The plan of the same release, asked for afterwards, names the same files.
"$clone/scripts/release" --plan "${settings[@]}" > "$work/plan.log" 2>&1 || fail "the plan failed" "$(cat "$work/plan.log")"
equal "files in dist/, as the plan named them" "$(planned_files "$work/plan.log")" "$(dist_files "$unsigned")"
sums=$(output_name sums "$version")
check "sha256sum -c $sums in dist/" sh -c "cd '$unsigned' && sha256sum -c --strict $sums"
equal "$sums covers every other file" "$(cd "$unsigned" && printf '%s\n' * | grep -vxF "$sums")" \
  "$(awk '{ print $2 }' "$unsigned/$sums" | sort)"
equal "the unsigned release says so in one line" 1 "$(grep -c 'NOT signed' "$clone.log" || true)"
check "executable checks of the unsigned vellomir.exe" "$exe_checks" "$unsigned/$(output_name exe "$version")"
"$here/sbom.sh" "$unsigned" "$version" "$site" "$(git -C "$clone" rev-parse HEAD)" ||
  fail "the SBOM's checks (see above)"
check "the macOS app in dist/ (tests/macos/check.sh)" \
  "$root/tests/macos/check.sh" "$unsigned/$app" "$site" "$version" "$epoch"

# beside NAME WHAT COMMAND...: a check that reads the unsigned release only,
# run in the background, each in its own Wine prefix and X display, its
# output kept in $work/NAME.log for besides_ended.
beside() {
  local name=$1 what=$2
  shift 2
  echo "== $what" > "$work/$name.log"
  "$@" >> "$work/$name.log" 2>&1 &
  side_pids+=("$!")
  side_names+=("$name")
}
# besides_ended: each check run beside, waited for, its output shown.
besides_ended() {
  local i
  for i in "${!side_pids[@]}"; do
    if wait "${side_pids[i]}"; then cat "$work/${side_names[i]}.log"; else
      cat "$work/${side_names[i]}.log"
      fail "${side_names[i]}.sh found failures (see above)"
    fi
  done
  side_pids=() side_names=()
}
beside installer "the Windows Installer package under Wine" "$here/installer.sh" "$unsigned" "$version" "$site"
beside setup "the setup program under Wine" \
  "$here/setup.sh" "$unsigned" "$version" "$site" "$root/build/release-checks/setup-shots"
beside setup-security "the setup program against a local attacker, under Wine" \
  "$here/setup-security.sh" "$unsigned" "$version" "$site"
beside debian-roots "the Debian package on Debian 11 and 13" "$here/debian-roots.sh" "$unsigned" "$version" "$site"

echo "== the Debian package and the rpm"
"$here/deb.sh" "$unsigned" "$version" "$site" "$epoch" "$native_build" ||
  fail "the Debian package's or the rpm's checks (see above)"
"$here/package-scripts.sh" || fail "the package scripts' checks (see above)"

# --- signed --------------------------------------------------------------------
echo "== signed releases (signing.sh)"
"$here/signing.sh" "$clone" "$unsigned" "$version" "$site" || fail "the signing checks failed (see above)"
echo "== spoiled signatures (spoiled.sh)"
"$here/spoiled.sh" "$clone" "$version" || fail "a spoiled signature was not refused (see above)"

# --- the rest of the release checks ----------------------------------------------
for part in refusals interrupt concurrent; do
  echo "== $part.sh"
  "$here/$part.sh" || fail "$part.sh found failures (see above)"
done
besides_ended

finish release
