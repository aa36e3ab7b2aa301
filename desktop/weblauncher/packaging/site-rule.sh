# shellcheck shell=bash
# The one rule for a release's site, and beside it the one for the address
# its repositories are served from, sourced by scripts/release and (through
# package-lib.sh) by the package scripts beside this file, so that all refuse
# the same sites. The site is judged by the launcher's own check (site.cc,
# compiled with scripts/site_verdict.cc into a small verdict program), then
# by what the release's files need beyond it.
#
#   need_site SITE FOLDER [RUN...]  ends the script with `die` (package-lib.sh's,
#                                  or scripts/release's own) when no release
#                                  may carry SITE. The verdict program is
#                                  compiled in FOLDER/site-check (made here),
#                                  by `RUN LOG COMMAND...` (a plain run without
#                                  RUN), unless the user's cache folder holds it
#   repository_problem URL         prints why the repositories cannot be served
#                                  from URL, or nothing
#   repository_address URL         prints URL (one repository_problem takes) as
#                                  the client files write it: ending in one slash

site_rule_root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/../../.." && pwd)

# site_rule_run LOG COMMAND...: the command, its output in LOG.
site_rule_run() {
  local log=$1
  shift
  "$@" < /dev/null > "$log" 2>&1
}

# site_verdict_program FOLDER [RUN...]: the verdict program's path into
# `verdict` (the caller's; not a subshell, so that an interrupt stops the
# compile). It is kept in the user's cache folder under the hash of what
# makes it (both sources as the preprocessor sees them, and the compiler's
# own file), so that releases and package scripts of the same sources
# compile it once; without a cache folder it is compiled into FOLDER.
site_verdict_program() {
  local folder=$1
  shift
  local -a run=("$@")
  ((${#run[@]} > 0)) || run=(site_rule_run)
  local compile=(c++ -std=c++20 -O0 -I "$site_rule_root/desktop/weblauncher")
  local sources=("$site_rule_root/scripts/site_verdict.cc" "$site_rule_root/desktop/weblauncher/site.cc")
  local cache key compiler
  need_tools c++
  cache=$("$site_rule_root/scripts/cache-dir" site-check 2> /dev/null) || cache=
  compiler=$(readlink -f -- "$(command -v c++)")
  key=$({ sha256sum < "$compiler" && "${compile[@]}" -E -P "${sources[@]}"; } | sha256sum) ||
    die "cannot compile the site check (scripts/site_verdict.cc): the preprocessor failed"
  key=${key%% *}
  verdict=$cache/$key
  [[ -z $cache || ! -x $verdict ]] || return 0
  "${run[@]}" "$folder/site_verdict.log" "${compile[@]}" -o "$folder/site_verdict" "${sources[@]}" ||
    die "cannot compile the site check (scripts/site_verdict.cc): $(head -n 1 "$folder/site_verdict.log")"
  # Kept only when complete, by a rename within the cache folder.
  if [[ -n $cache ]] && mkdir -p -- "$cache" 2> /dev/null && cp -- "$folder/site_verdict" "$cache/.$key.$$" 2> /dev/null; then
    mv -f -- "$cache/.$key.$$" "$cache/$key" 2> /dev/null || rm -f -- "$cache/.$key.$$"
  fi
  verdict=$folder/site_verdict
}

need_site() {
  # Shown with each control character as '?', so that a refusal stays one line.
  local given=$1 site=${1//[[:cntrl:]]/?} folder=$2/site-check verdict rc=0 scheme host port
  shift 2
  mkdir -p -- "$folder"
  site_verdict_program "$folder" "$@"
  "$verdict" "$given" > "$folder/site" || rc=$?
  { read -r scheme && read -r host && read -r port; } < "$folder/site" || true
  case $rc in
  0) ;;
  1) die "the launcher refuses the site '$site': $scheme" ;;
  *) die "the site check failed on '$site' (status $rc)" ;;
  esac
  # The launcher opens http too (scripts/build builds that, for testing), but
  # the application's users sign in there: a release sends them over TLS only.
  [[ ${scheme,,} == https ]] ||
    die "the site '$site' is not https: a release opens the application over TLS only, so that no one on the way can read or change what its users send and see"
  # The launcher takes these, but what the release writes does not:
  # AppStream wants a lower-case scheme, and no browser opens a port beyond
  # 65535 or port 0.
  [[ $scheme == https ]] || die "the site '$site' must begin with https:// in lower case, as the packages' metadata requires"
  local letters=${host//%[0-9A-Fa-f][0-9A-Fa-f]/}
  [[ $letters == "${letters,,}" ]] ||
    die "the site '$site' must name its host in lower case (${host,,}), as the packages' metadata and browsers write it"
  local number
  number=${port#"${port%%[!0]*}"}
  if [[ -n $port ]] && { ((${#number} > 5)) || ((${number:-0} == 0 || number > 65535)); }; then
    die "the site '$site' has port $port, which no browser can reach (ports are 1 to 65535)"
  fi
}

# repository_parts URL: the caller's `authority` and `path` (no slash in
# front) of an address that has a scheme.
repository_parts() {
  local rest=${1#*://}
  authority=${rest%%/*}
  path=${rest:${#authority}}
  path=${path#/}
}

# Every package manager fetches the address the same way, over TLS (the
# key's first download has no other protection).
repository_problem() {
  local url=$1 authority host port path bad
  local what="the repository address VELLOMIR_REPOSITORY_URL '$url'"
  if [[ ! $url =~ ^([A-Za-z][A-Za-z0-9+.-]*)://(.*)$ ]]; then
    echo "$what is not an https:// address"
    return
  fi
  if [[ ${BASH_REMATCH[1],,} != https ]]; then
    echo "$what is not https: package managers fetch the public key from it, which only TLS protects"
  elif [[ ${BASH_REMATCH[1]} != https ]]; then
    echo "$what must begin with https:// in lower case"
  elif [[ ${BASH_REMATCH[2]} == *[?#]* ]]; then
    echo "$what has a query or a fragment: package managers add file names to it"
  else
    repository_parts "$url"
    if [[ $authority == *@* ]]; then
      echo "$what holds a user name: anyone may read the client files, so name the host only"
    elif [[ $authority =~ ^(\[[0-9A-Fa-f:.]+\])(:([0-9]*))?$ || $authority =~ ^([^:]*)(:([0-9]*))?$ ]]; then
      host=${BASH_REMATCH[1]} port=${BASH_REMATCH[3]}
      # The address goes into the client files as it is: no character there
      # may need quoting, and dnf would expand a $.
      bad=$(sed 's/%[0-9A-Fa-f][0-9A-Fa-f]//g; s/[A-Za-z0-9._~/+-]//g' <<< "$path")
      if [[ ! $host =~ ^(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*)$ ]]; then
        echo "$what does not name a host"
      elif [[ $host != "${host,,}" ]]; then
        echo "$what must name its host in lower case (${host,,})"
      elif [[ -n $port ]] && ((${#port} > 5 || 10#$port == 0 || 10#$port > 65535)); then
        echo "$what has port $port, which no one can reach (ports are 1 to 65535)"
      elif [[ -n $bad ]]; then
        echo "$what has a character that does not belong in it: '${bad:0:1}'"
      elif [[ /$path == *//* ]]; then
        echo "$what has an empty folder name (//)"
      fi
    else
      echo "$what has a port that is not a number"
    fi
  fi
}

repository_address() {
  local authority path
  repository_parts "$1"
  printf 'https://%s/%s\n' "$authority" "${path:+${path%/}/}"
}
