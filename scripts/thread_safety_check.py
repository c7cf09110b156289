#!/usr/bin/env python3
"""Clang's thread-safety analysis over every translation unit that sees a
mutex of the project (base/mutex.h), syntax only and in parallel.

Usage: thread_safety_check.py BUILD_DIR [JOBS]
The units and their flags come from BUILD_DIR/compile_commands.json (g++
flags, libstdc++ headers); clang++-19 replaces the compiler and only the
thread-safety warnings are turned on. A unit is checked again only when its
command or a file it includes changed since it was last found clean. Tests
and benchmarks are checked only when they use a mutex themselves: the
headers they include are checked with the code they belong to.
"""
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

CLANG = "clang++-19"
MARKER = "base/mutex.h"
TEST_OR_BENCH = re.compile(r"_(test|bench)\.cpp$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# Flags of the compiler the build uses that mean nothing to this check.
DROPPED = re.compile(r"^-(W|O|g|f(diagnostics|sanitize|no-sanitize))")


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return None


def arguments(entry):
    return entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])


def include_dirs(args):
    dirs = []
    for i, arg in enumerate(args):
        if arg in ("-I", "-isystem") and i + 1 < len(args):
            dirs.append(args[i + 1])
        elif arg.startswith("-I"):
            dirs.append(arg[2:])
    return dirs


def sees_marker(path, dirs, seen):
    """True when `path` includes base/mutex.h, directly or through project headers."""
    if path in seen:
        return False
    seen.add(path)
    text = read(path)
    if text is None:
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


def clang_command(entry, depfile):
    args = arguments(entry)
    out = [CLANG]
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = arg != "-c"
            continue
        if arg == entry["file"] or arg in ("-MD", "-MMD") or DROPPED.match(arg):
            continue
        out.append(arg)
    return out + ["-fsyntax-only", "-Wthread-safety", "-Werror", "-MD", "-MF", depfile, entry["file"]]


def dependencies(depfile):
    text = read(depfile)
    if text is None:
        return []
    _, _, rest = text.replace("\\\n", " ").partition(":")
    return [p.replace("\\ ", " ") for p in re.split(r"(?<!\\)\s+", rest) if p]


def fingerprint(command, files):
    """The command and the size and modification time of each file, or None
    when one of them is gone."""
    digest = hashlib.sha256("\0".join(command).encode())
    for path in files:
        try:
            st = os.stat(path)
        except OSError:
            return None
        digest.update(f"\0{path}\0{st.st_size}\0{st.st_mtime_ns}".encode())
    return digest.hexdigest()


def main():
    build_dir = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    state_dir = os.path.join(build_dir, "thread-safety")
    os.makedirs(state_dir, exist_ok=True)
    with open(os.path.join(build_dir, "compile_commands.json")) as f:
        entries = json.load(f)

    units = []
    for entry in entries:
        if TEST_OR_BENCH.search(entry["file"]) and "Mutex" not in (read(entry["file"]) or ""):
            continue
        if sees_marker(entry["file"], include_dirs(arguments(entry)), set()):
            units.append(entry)

    def check(entry):
        name = hashlib.sha256(entry["file"].encode()).hexdigest()[:16]
        depfile = os.path.join(state_dir, name + ".d")
        stampfile = os.path.join(state_dir, name + ".clean")
        command = clang_command(entry, depfile)
        stamp = read(stampfile)
        if stamp is not None and stamp == fingerprint(command, dependencies(depfile)):
            return entry["file"], 0, ""
        if os.path.exists(stampfile):
            os.remove(stampfile)
        run = subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True)
        if run.returncode == 0:
            clean = fingerprint(command, dependencies(depfile))
            if clean is not None:
                with open(stampfile, "w") as f:
                    f.write(clean)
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
