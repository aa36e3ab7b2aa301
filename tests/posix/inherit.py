#!/usr/bin/env python3
"""Runs a program with the process settings a careless parent hands down.

  inherit.py [--broken-stdout] [--broken-stderr] [--ignore SIG]... [--block-all]
             [--err FILE] -- PROGRAM [ARGS...]

--broken-stdout / --broken-stderr: the stream is a pipe whose reader has
already gone. --ignore SIG: that signal is inherited ignored. --block-all:
every signal that can be blocked is blocked. --err FILE: standard error goes
to FILE (unless broken). Prints "exit N" or "signal N" for how it ended.
"""
import argparse
import os
import signal
import subprocess
import sys

parser = argparse.ArgumentParser()
parser.add_argument("--broken-stdout", action="store_true")
parser.add_argument("--broken-stderr", action="store_true")
parser.add_argument("--ignore", action="append", default=[])
parser.add_argument("--block-all", action="store_true")
parser.add_argument("--err")
parser.add_argument("command", nargs=argparse.REMAINDER)
opts = parser.parse_args()
command = opts.command[1:] if opts.command[:1] == ["--"] else opts.command


def broken_pipe():
    reader, writer = os.pipe()
    os.close(reader)
    return writer


stdout = broken_pipe() if opts.broken_stdout else subprocess.DEVNULL
if opts.broken_stderr:
    stderr = broken_pipe()
elif opts.err:
    stderr = open(opts.err, "wb")
else:
    stderr = None


def settings():
    for name in opts.ignore:
        signal.signal(getattr(signal, name), signal.SIG_IGN)
    if opts.block_all:
        signal.pthread_sigmask(signal.SIG_BLOCK, signal.valid_signals())


ended = subprocess.run(command, stdout=stdout, stderr=stderr, preexec_fn=settings, check=False)
print(f"exit {ended.returncode}" if ended.returncode >= 0 else f"signal {-ended.returncode}")
sys.exit(0)
