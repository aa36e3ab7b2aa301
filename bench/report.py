#!/usr/bin/env python3
"""Turns the results folder bench/run fills into a markdown report with
PASS/MISS per target. Usage: report.py RESULTS_DIR"""

import json
import statistics
import sys
from pathlib import Path

TIME_RATIO_LIMIT = 1.10
SIZE_LIMIT = 256 * 1024

# Windows' own DLLs (lower case). Anything else would have to ship beside the
# program, which a single downloaded .exe cannot rely on.
SYSTEM_DLLS = {
    "kernel32.dll", "kernelbase.dll", "ntdll.dll", "msvcrt.dll", "user32.dll", "gdi32.dll",
    "advapi32.dll", "shell32.dll", "shlwapi.dll", "ole32.dll", "oleaut32.dll", "comctl32.dll",
    "comdlg32.dll", "version.dll", "ws2_32.dll", "winmm.dll", "crypt32.dll", "bcrypt.dll",
    "secur32.dll", "shcore.dll", "imm32.dll", "uxtheme.dll", "dwmapi.dll", "userenv.dll",
    "psapi.dll", "rpcrt4.dll", "setupapi.dll", "wininet.dll", "winhttp.dll", "iphlpapi.dll",
    "dbghelp.dll", "netapi32.dll", "mpr.dll", "winspool.drv", "sechost.dll",
}

NOTES = """\
Each group of rows ran in one hyperfine invocation, its commands taking turns
in blocks. Ratios are of medians, which stray runs on a shared machine move far
less than means. Windows commands run under `wine64` with one persistent
`wineserver`, each after a pause that lets the previous run's children finish.
`bare_launch.exe` is the floor of a real launch: one `CreateProcessW` of the
same stand-in browser with the same command line, nothing else.
`host_query.exe` is the floor of every start of this design: the host queries
the launcher makes before it reads a flag (system folder, shell32.dll by full
path, three shell folders); with `--launch` it also starts the stand-in. Peak RSS:
median over 5 runs of GNU time's max RSS of the process started (the `wine64`
loader running the program, or the native program); `wineserver` and the
processes the program starts are not counted."""

# Each comparison: its hyperfine file, the platform, the command measured,
# its empty-program reference, and what else ran beside them: the floor of
# the same work (shown, not a target) and the batch-file peer (a target).
GROUPS = [
    {"file": "wine_version", "platform": "Windows (Wine)",
     "measured": "vellomir.exe --version", "empty": "empty.exe", "floor": ["host_query.exe"]},
    {"file": "wine_dry_run", "platform": "Windows (Wine)",
     "measured": "vellomir.exe --dry-run", "empty": "empty.exe", "floor": ["host_query.exe"]},
    {"file": "wine_launch", "platform": "Windows (Wine)",
     "measured": "vellomir.exe (launch)", "empty": "empty.exe",
     "floor": ["bare_launch.exe", "host_query.exe --launch"], "batch": "cmd.exe /c launch.bat"},
    {"file": "native_dry_run", "platform": "native (Linux)",
     "measured": "vellomir --dry-run", "empty": "empty"},
]


def ms(seconds, like=None):
    """Milliseconds, with two decimals below 10 ms; `like` sets the precision
    from another figure (a σ is shown to its mean's precision)."""
    digits = 2 if (seconds if like is None else like) < 0.01 else 1
    return f"{seconds * 1000.0:.{digits}f}"


def load(results, name):
    """Each command's times, pooled over the blocks it ran in."""
    with open(results / f"{name}.json", encoding="utf-8") as f:
        pooled = {}
        for r in json.load(f)["results"]:
            pooled.setdefault(r["command"], []).extend(r["times"])
    return {name: {"mean": statistics.fmean(t), "stddev": statistics.stdev(t),
                   "median": statistics.median(t), "runs": len(t)}
            for name, t in pooled.items()}


def read_tsv(path):
    rows = []
    if path.exists():
        for line in path.read_text(encoding="utf-8").splitlines():
            if line.strip():
                rows.append(line.split("\t", 1))
    return rows


def time_table(results, rss, checks, notes):
    lines = [
        "| platform | command | runs | mean ± σ (ms) | median (ms) | ratio vs empty | "
        "ratio vs batch file | peak RSS (MiB) |",
        "|---|---|---|---|---|---|---|---|",
    ]
    for g in GROUPS:
        runs = load(results, g["file"])
        empty = runs[g["empty"]]["median"]
        names = [g["measured"], g["empty"]] + g.get("floor", []) + ([g["batch"]] if "batch" in g else [])
        for name in names:
            r = runs[name]
            vs_empty = r["median"] / empty
            vs_batch = ""
            if name == g["measured"]:
                checks.append((vs_empty <= TIME_RATIO_LIMIT,
                               f"{g['platform']} `{name}` vs `{g['empty']}`: {vs_empty:.2f} "
                               f"(target ≤ {TIME_RATIO_LIMIT:.2f})"))
                if "batch" in g:
                    batch = r["median"] / runs[g["batch"]]["median"]
                    vs_batch = f"{batch:.2f}"
                    checks.append((batch < 1.0,
                                   f"{g['platform']} `{name}` vs `{g['batch']}`: {batch:.2f} "
                                   "(target < 1.00: faster than the batch file)"))
                for floor in g.get("floor", []):
                    notes.append(f"{g['platform']} `{name}` vs its floor `{floor}`: "
                                 f"{r['median'] / runs[floor]['median']:.2f}; the floor vs "
                                 f"`{g['empty']}`: {runs[floor]['median'] / empty:.2f}")
            values = rss.get(name)
            peak = f"{statistics.median(values) / 1024:.1f}" if values else "–"
            lines.append(f"| {g['platform']} | `{name}` | {r['runs']} | "
                         f"{ms(r['mean'])} ± {ms(r['stddev'], r['mean'])} | {ms(r['median'])} | "
                         f"{vs_empty:.2f} | {vs_batch} | {peak} |")
    return lines


def main():
    results = Path(sys.argv[1])
    rss = {}
    for name, kib in read_tsv(results / "rss.tsv"):
        rss.setdefault(name, []).append(int(kib))
    checks = []  # (met, text)
    notes = []  # figures shown beside the targets, not targets themselves

    print("## Start-up time\n")
    print("\n".join(time_table(results, rss, checks, notes)))
    print()
    print(NOTES)

    print("\n## Size and imports\n")
    sizes = {k: int(v) for k, v in read_tsv(results / "sizes.tsv")}
    exe, empty = sizes["vellomir.exe"], sizes["empty.exe"]
    print(f"- stripped `vellomir.exe`: {exe} bytes ({exe / 1024:.1f} KiB)")
    print(f"- stripped `empty.exe`: {empty} bytes ({empty / 1024:.1f} KiB)")
    print(f"- ratio: {exe / empty:.1f}×; above the empty program: {(exe - empty) / 1024:.1f} KiB")
    imports = [l.strip() for l in (results / "imports.txt").read_text().splitlines() if l.strip()]
    foreign = [d for d in imports if d.lower() not in SYSTEM_DLLS]
    print(f"- DLLs `vellomir.exe` imports: {', '.join(imports)}")
    checks.append((exe <= SIZE_LIMIT, f"`vellomir.exe` stripped: {exe / 1024:.1f} KiB "
                                      f"(target ≤ {SIZE_LIMIT // 1024} KiB)"))
    checks.append((not foreign, "imports only Windows' own DLLs" +
                   (f"; not: {', '.join(foreign)}" if foreign else "")))

    loaded = read_tsv(results / "loaddll.tsv")
    if loaded:
        print("\n## DLLs each Windows run loads under Wine (`WINEDEBUG=+loaddll`; "
              "a launch includes the started processes)\n")
        for name, dlls in loaded:
            names = dlls.split()
            print(f"- `{name}` ({len(names)}): {' '.join(names)}")

    print("\n## Targets\n")
    for met, text in checks:
        print(f"- {'PASS' if met else '**MISS**'} {text}")
    for text in notes:
        print(f"- (not a target) {text}")
    missed = sum(1 for met, _ in checks if not met)
    print(f"\n{len(checks) - missed} of {len(checks)} targets met.")


if __name__ == "__main__":
    main()
