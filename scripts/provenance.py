#!/usr/bin/env python3
"""The release's build provenance: an in-toto Statement (v1) whose predicate
is SLSA provenance (v1), for the release to sign with its OpenPGP key.

    provenance.py OUT.json --dist DIR --sbom SBOM.json --steps STEPS
                  --commit C --epoch E --setting NAME=VALUE... [--uncommitted]
                  [--signed-with WORDS]...

Its subjects are every file in DIR, by name and SHA-256 (a repodata file by
its path), but the signatures that cover the statement itself (SHA256SUMS
and its signature come after it). It records the commit, the settings, the
toolchain as the SBOM names it and every step the release ran with the
release files each step's command named. Nothing in it depends on the clock
or the folder: the same release gives the same statement.
"""

import argparse
import hashlib
import json
import os
import sys

STATEMENT = "https://in-toto.io/Statement/v1"
PREDICATE = "https://slsa.dev/provenance/v1"
# What scripts/release is, as a build: a fixed name for its kind of build.
BUILD_TYPE = "https://vellomir.app/build-types/scripts-release/v1"
BUILDER = "https://vellomir.app/builders/scripts-release"


def die(message):
    print(f"provenance: {message}", file=sys.stderr)
    sys.exit(1)


def file_sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def subjects(dist, left_out):
    found = []
    for top, folders, names in os.walk(dist):
        folders.sort()
        for name in names:
            path = os.path.join(top, name)
            relative = os.path.relpath(path, dist)
            if relative in left_out:
                continue
            found.append({"name": relative, "digest": {"sha256": file_sha256(path)}})
    return sorted(found, key=lambda s: s["name"])


def steps(path, names):
    """The steps in the order they ran, each with the release files it named."""
    ran = []
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as error:
        die(f"cannot read the steps the release ran: {error}")
    for line in lines:
        name, _, files = line.partition("\t")
        entry = {"name": f"step:{name}"}
        files = [each for each in files.split() if each in names]
        if files:
            entry["annotations"] = {"files": files}
        ran.append(entry)
    if not ran:
        die(f"{path} lists no step")
    return ran


def main():
    parser = argparse.ArgumentParser(description="The release's signed build provenance")
    parser.add_argument("out")
    parser.add_argument("--dist", required=True)
    parser.add_argument("--sbom", required=True)
    parser.add_argument("--steps", required=True)
    parser.add_argument("--commit", required=True)
    parser.add_argument("--epoch", required=True)
    parser.add_argument("--setting", action="append", default=[])
    parser.add_argument("--uncommitted", action="store_true")
    parser.add_argument("--signed-with", action="append", default=[])
    args = parser.parse_args()

    settings = {}
    for pair in args.setting:
        name, sep, value = pair.partition("=")
        if not sep or not name:
            die(f"--setting takes NAME=VALUE, not: {pair}")
        settings[name] = value
    left_out = {os.path.relpath(args.out, args.dist)}
    made = subjects(args.dist, left_out)
    if not made:
        die(f"{args.dist} holds no file")
    sbom_name = os.path.relpath(args.sbom, args.dist)
    if sbom_name not in {s["name"] for s in made}:
        die(f"the SBOM {sbom_name} is not among the release's files in {args.dist}")
    with open(args.sbom, encoding="utf-8") as f:
        tools = json.load(f)["metadata"]["tools"]["components"]

    dependencies = [{"name": "vellomir", "digest": {"gitCommit": args.commit}}] if args.commit else []
    for tool in tools:
        entry = {"name": tool["name"], "annotations": {"version": tool["version"],
                                                        "description": tool["description"]}}
        if tool.get("purl"):
            entry["uri"] = tool["purl"]
        dependencies.append(entry)

    statement = {
        "_type": STATEMENT,
        "subject": made,
        "predicateType": PREDICATE,
        "predicate": {
            "buildDefinition": {
                "buildType": BUILD_TYPE,
                "externalParameters": {"commit": args.commit, "settings": settings,
                                       "uncommittedChanges": args.uncommitted},
                "internalParameters": {"SOURCE_DATE_EPOCH": args.epoch, "signatures": args.signed_with},
                "resolvedDependencies": dependencies,
            },
            "runDetails": {
                "builder": {"id": BUILDER},
                "byproducts": steps(args.steps, {s["name"] for s in made}),
            },
        },
    }
    with open(args.out, "w", encoding="utf-8") as f:
        json.dump(statement, f, indent=2, ensure_ascii=False)
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
