#!/usr/bin/env python3
"""Clang's thread-safety analysis over every translation unit that sees a
mutex of the project (base/mutex.h), syntax only and in parallel.

Usage: thread_safety_check.py BUILD_DIR [JOBS]
The compile commands come from BUILD_DIR/compile_commands.json (g++ flags,
libstdc++ headers); clang++-19 replaces the compiler.
"""
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

CLANG = "clang++-19"
MARKER = "base/mutex.h"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def include_dirs(args):
    dirs = []
    for i, arg in enumerate(args):
        if arg == "-I" and i + 1 < len(args):
            dirs.append(args[i + 1])
        elif arg.startswith("-I"):
            dirs.append(arg[2:])
    return dirs


def sees_marker(path, dirs, seen):
    """True when `path` includes base/mutex.h, directly or through project headers."""
    if path in seen:
        return False
    seen.add(path)
    try:
        text = open(path, encoding="utf-8", errors="replace").read()
    except OSError:
        return False
    for name in INCLUDE.findall(text):
        if name == MARKER:
            return True
        for base in [os.path.dirname(path)] + dirs:
            candidate = os.path.normpath(os.path.join(base, name))
            if os.path.isfile(candidate):
                if sees_marker(candidate, dirs, seen):
                    return True
                break
    return False


def clang_command(entry):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out = [CLANG]
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-c"):
            skip = arg == "-o"
            continue
        if arg == entry["file"]:
            continue
        out.append(arg)
    return out + ["-fsyntax-only", "-Wthread-safety", "-Werror", entry["file"]]


def main():
    build_dir = sys.argv[1]
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    entries = json.load(open(os.path.join(build_dir, "compile_commands.json")))
    units = []
    for entry in entries:
        args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        if sees_marker(entry["file"], include_dirs(args), set()):
            units.append(entry)

    def check(entry):
        run = subprocess.run(clang_command(entry), cwd=entry["directory"], capture_output=True, text=True)
        return entry["file"], run.returncode, run.stderr

    failed = 0
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, code, errors in pool.map(check, units):
            if code != 0:
                failed += 1
                sys.stderr.write(errors)
    print(f"thread-safety analysis: {len(units) - failed}/{len(units)} translation units clean")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
