#!/usr/bin/env python3
"""Checks that `make run` builds the programs it runs and no test program.

Configures a fresh build tree, takes the build commands that `make run`
would issue there (make -n), and follows the build tree's own target
dependencies from what they build: no test, benchmark or fuzz program, nor
the test hosts, may be among them, and each program that scripts/run.sh
starts must be.
"""
import re
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
RUN_PROGRAMS = {"tavio", "tavio-headless", "tavio-fake-service"}
TEST_TARGET = re.compile(r"_tests$|_bench$|_fuzz|_replay$|^tavio-test-host$|^tavio-desktop-probe$")


def rule_dependencies(makefile: Path) -> dict[str, list[str]]:
    rules: dict[str, list[str]] = {}
    for line in makefile.read_text().splitlines():
        found = re.match(r"^([^\s#][^:]*):(?!=)(.*)$", line)
        if found:
            rules.setdefault(found[1].strip(), []).extend(found[2].split())
    return rules


def built_targets(rules: dict[str, list[str]], targets: list[str]) -> set[str]:
    starts = ["all"] if not targets else [
        rule for rule in rules for target in targets if rule.endswith(f"/CMakeFiles/{target}.dir/all")]
    seen, stack = set(), list(starts)
    while stack:
        rule = stack.pop()
        if rule not in seen:
            seen.add(rule)
            stack.extend(rules.get(rule, []))
    return {found[1] for rule in seen if (found := re.search(r"CMakeFiles/([^/]+)\.dir/all$", rule))}


def main() -> int:
    with tempfile.TemporaryDirectory(prefix="run-build-check.") as build:
        subprocess.run(["cmake", "-S", str(REPO), "-B", build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo"],
                       check=True, stdout=subprocess.DEVNULL)
        planned = subprocess.run(["make", "-n", "--no-print-directory", "run", f"BUILD_DIR={build}"], cwd=REPO,
                                 check=True, capture_output=True, text=True).stdout
        builds = [shlex.split(line.lstrip("@ ")) for line in planned.splitlines()
                  if line.lstrip("@ ").startswith("cmake --build")]
        if not builds:
            print("make run issues no build command:\n" + planned)
            return 1
        rules = rule_dependencies(Path(build) / "CMakeFiles" / "Makefile2")
        built: set[str] = set()
        for command in builds:
            targets = command[command.index("--target") + 1:] if "--target" in command else []
            built |= built_targets(rules, [t for t in targets if not t.startswith("-")])
        failed = False
        tests = sorted(target for target in built if TEST_TARGET.search(target))
        if tests:
            print("make run builds test programs: " + " ".join(tests))
            failed = True
        for program in sorted(RUN_PROGRAMS - built):
            print(f"make run does not build {program}")
            failed = True
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
