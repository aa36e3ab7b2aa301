#!/usr/bin/env python3
"""The launcher's check of its built-in address, readable before anything is
built: a line-for-line reading of desktop/weblauncher/site.cc, so that
scripts/release can refuse a site the launcher would refuse without first
compiling the launcher. tests/release/site-check.sh holds the two to the same
verdicts on the unit tests' addresses, the fuzz seeds and many generated ones.

    site_check.py ADDRESS   prints the scheme (lower case) and exits 0, or
                            prints the launcher's message and exits 1
    site_check.py           reads addresses, one a line, from stdin and
                            prints "ok" or the message for each

Addresses are judged as bytes, as the launcher judges them.
"""
import os
import sys

BAD_CHARACTER = "the site address has a character that does not belong in one"
UNPARSED = "the site address does not parse"
SCHEME = "the site address must begin with https:// or http://"
HOST = "the site address must name a host, with no user name before it"

QUOTING = "\"'\\`"
USER_PUNCTUATION = "!$%&'()*+,-.:;=@_~"
HOST_PUNCTUATION = "-._~!$&()*+,;=:<>]"
SCHEME_PUNCTUATION = "+-."
ZONE_PUNCTUATION = "-._~%"
ACCEPTED_SCHEMES = ("https", "http")


def is_letter(c):
    return "a" <= c <= "z" or "A" <= c <= "Z"


def is_digit(c):
    return "0" <= c <= "9"


def is_hex(c):
    return is_digit(c) or "a" <= c <= "f" or "A" <= c <= "F"


def is_alnum(c):
    return is_letter(c) or is_digit(c)


def all_digits(s):
    return all(is_digit(c) for c in s)


def fit_character(c):
    return "\x21" <= c <= "\x7e" and c not in QUOTING


def well_escaped(s):
    i = s.find("%")
    while i != -1:
        if len(s) - i < 3 or not is_hex(s[i + 1]) or not is_hex(s[i + 2]):
            return False
        i = s.find("%", i + 3)
    return True


def is_scheme_name(s):
    return s != "" and is_letter(s[0]) and all(is_alnum(c) or c in SCHEME_PUNCTUATION for c in s)


def hex_group(s):
    return 0 < len(s) <= 4 and all(is_hex(c) for c in s)


def decimal_octet(s):
    if s == "" or len(s) > 3 or not all_digits(s) or (len(s) > 1 and s[0] == "0"):
        return False
    return int(s) <= 255


def ipv4(s):
    for _ in range(3):
        dot = s.find(".")
        if dot == -1 or not decimal_octet(s[:dot]):
            return False
        s = s[dot + 1:]
    return decimal_octet(s)


def group_count(run, ipv4_tail):
    """16-bit groups in a colon-separated run, -1 when one is malformed; a
    dotted IPv4 tail, where allowed, counts as two."""
    if run == "":
        return 0
    n = 0
    while True:
        colon = run.find(":")
        group = run if colon == -1 else run[:colon]
        if colon == -1:
            if ipv4_tail and "." in group:
                return n + 2 if ipv4(group) else -1
            return n + 1 if hex_group(group) else -1
        if not hex_group(group):
            return -1
        run = run[colon + 1:]
        n += 1


def ipv6(s):
    gap = s.find("::")
    if gap == -1:
        return group_count(s, True) == 8
    tail = s[gap + 2:]
    if "::" in tail:
        return False
    head = group_count(s[:gap], False)
    rest = group_count(tail, True)
    return head >= 0 and rest >= 0 and head + rest <= 7


def ip_literal(inside):
    zone = inside.find("%25")
    if zone != -1:
        name = inside[zone + 3:]
        if name == "" or not well_escaped(name) or \
                not all(is_alnum(c) or c in ZONE_PUNCTUATION for c in name):
            return False
        inside = inside[:zone]
    return ipv6(inside)


def plain_host_name(s):
    i = 0
    while i < len(s):
        if s[i] == "%":
            if len(s) - i < 3 or not is_hex(s[i + 1]) or not is_hex(s[i + 2]):
                return False
            if s[i:i + 3] != "%25" and s[i + 1] < "8":
                return False
            i += 2
        elif not is_alnum(s[i]) and s[i] not in HOST_PUNCTUATION:
            return False
        i += 1
    return True


def optional_port(s):
    return s == "" or (s[0] == ":" and all_digits(s[1:]))


def parse_host(host):
    """The host name without port or brackets, or None."""
    if host.find("[", 1) != -1:
        return None
    port = ""
    if host.startswith("["):
        close = host.rfind("]")
        if close == -1:
            return None
        name, port = host[1:close], host[close + 1:]
        if not ip_literal(name):
            return None
    else:
        colon = host.find(":")
        name = host if colon == -1 else host[:colon]
        if colon != -1:
            port = host[colon:]
        if not plain_host_name(name):
            return None
    return name if optional_port(port) else None


def parse(text):
    """(scheme, has_user, host_name), or None when the text does not parse."""
    hash_ = text.find("#")
    if hash_ != -1:
        if not well_escaped(text[hash_ + 1:]):
            return None
        text = text[:hash_]
    question = text.find("?")
    if question != -1:
        text = text[:question]

    scheme, has_user, host_name = "", False, ""
    rest = text
    colon = text.find(":")
    if colon != -1 and is_scheme_name(text[:colon]):
        scheme = text[:colon].lower()
        rest = text[colon + 1:]
        if not rest.startswith("/"):
            return scheme, has_user, host_name
    else:
        slash = text.find("/")
        if ":" in (text if slash == -1 else text[:slash]):
            return None

    if rest.startswith("//"):
        rest = rest[2:]
        slash = rest.find("/")
        authority = rest if slash == -1 else rest[:slash]
        at = authority.rfind("@")
        host_name = parse_host(authority if at == -1 else authority[at + 1:])
        if host_name is None:
            return None
        if at != -1:
            has_user = True
            if not (well_escaped(authority[:at]) and
                    all(is_alnum(c) or c in USER_PUNCTUATION for c in authority[:at])):
                return None
        rest = "" if slash == -1 else rest[slash:]
    if not well_escaped(rest):
        return None
    return scheme, has_user, host_name


def check(address):
    """(scheme, None) when the launcher accepts the address, else (None, message)."""
    if not all(fit_character(c) for c in address):
        return None, BAD_CHARACTER
    parts = parse(address)
    if parts is None:
        return None, UNPARSED
    scheme, has_user, host_name = parts
    if scheme not in ACCEPTED_SCHEMES:
        return None, SCHEME
    if host_name == "" or has_user:
        return None, HOST
    return scheme, None


def main():
    if len(sys.argv) == 2:
        scheme, message = check(os.fsencode(sys.argv[1]).decode("latin-1"))
        print(scheme or message)
        return 0 if scheme else 1
    if len(sys.argv) == 1:
        for line in sys.stdin.buffer.read().split(b"\n")[:-1]:
            print(check(line.decode("latin-1"))[1] or "ok")
        return 0
    print(__doc__.split("\n\n")[1], file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
