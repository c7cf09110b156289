#!/usr/bin/env python3
"""Every include goes down: each folder of the project uses only the folders
below it, as the tables here say.

Usage: layer_check.py [--self-test] [ROOT]

Reads every `#include "..."` (and `#include <...>` that names a project
file) of the C++ trees, and every `import ... from "./x"` / `"../y"`,
`export ... from`, `import "./x"` and `import("./x")` of a TypeScript tree,
and fails, with the file and line, on one that goes up or sideways. ROOT is
the checkout (the one this script is in by default).

The tables: one per tree, one row per folder (a path in the tree; a file's
path works too, for a file that sits apart from its folder's floor; "." is
the tree's own top folder). A row names the folders that folder may include
from; it may also include itself and whatever those may include in turn. A
tree sits on the trees (or folders of them) in `on`: every file of it may
include from them. Tests and benchmarks (`*_test.cpp`, `*_bench.cpp`,
`*.test.ts`) may also include the test support of `tests_on`, and the
folders of their row in `tests_also`. Every folder of a tree with a table
that holds files needs a row, and every row's folder needs a line in the
README's "How the code is laid out": a new folder is placed on purpose.

--self-test runs the check on trees it makes and on a copy of this
checkout with an upward include added, and fails unless the check does.
"""
import os
import re
import shutil
import sys
import tempfile

# ---------------------------------------------------------------------------
# The tables. Bottom to top; a row: "folder": "the folders it includes from".

CLIENT_SRC = "tavio-client/src"
CLIENT_TESTING = "tavio-client/testing"
CLIENT_FUZZ = "tavio-client/fuzz"
NATIVE_SRC = "tavio-app/native/src"
NATIVE_TESTING = "tavio-app/native/testing"
NATIVE_BENCH = "tavio-app/native/bench"
NATIVE_FUZZ = "tavio-app/native/fuzz"
NATIVE_TOOLS = "tavio-app/native/tools"
WEB_SRC = "tavio-app/src"

# The client library.
CLIENT = {
    "text": "",                           # UTF-8, quoting, file keys
    "base": "text",                       # errors, logging, files and descriptors, hashing, time
    "json": "base",
    "db": "base",
    "http": "base",
    "html": "base",
    "markdown": "base",
    "config": "json",
    "auth": "json",
    "schema": "json",
    "indexer": "db schema",
    "watcher": "base",
    "api": "http auth schema",
    "syncer": "indexer api html markdown",
}

# The application, on top of the client library.
NATIVE = {
    "assets": "",                         # the embedded web build
    "access": "",                         # which plugin commands a page may call
    "shell": "",                          # the windowing interface
    "context": "access assets",           # application configuration, the start-up context
    "updater": "context",
    "core": "shell",                      # state, dispatcher, replies, errors
    "tray": "shell",
    "bridge": "core access updater",      # the one entry of every page call
    "watch": "core",
    "commands": "watch context",
    "headless": "bridge tray",            # the headless shell and host
    "desktop": "bridge",                  # the GTK shell
    "startup": "bridge tray",             # start-up wiring
    ".": "startup commands headless desktop",  # the *_main.cpp programs
}
# What tests of a folder also use: a headless shell to run the bridge on, the
# status command to read a watch's outcome.
NATIVE_TESTS_ALSO = {
    "bridge": "headless",
    "watch": "commands",
}

# The web interface: bridge/ is the one way into the application, app/ the
# top (App, layout, rail).
WEB = {
    "settings.ts": "",
    "theme": "",
    "fonts": "",
    "bridge": "",
    "ui": "theme",
    "editor/page-options.ts": "",
    "editor/styling": "",
    "editor/source": "bridge",
    "editor/toolbar": "editor/styling editor/page-options.ts ui",
    "editor/overlay": "editor/toolbar",
    "editor/canvas": "editor/overlay editor/source settings.ts",
    "editor/tree": "ui bridge",
    "editor": "editor/canvas editor/tree",   # VisualEditorView
    "views": "ui bridge settings.ts",
    "app": "views editor fonts",         # editor-chunk.ts brings the page fonts
    ".": "app fonts",                     # main.tsx, index.css
}


class Tree:
    def __init__(self, root, layers=None, on=(), tests_on=(), tests_also=None, kind="c++"):
        self.root = root
        self.layers = layers            # None: the whole tree is one floor
        self.on = list(on)
        self.tests_on = list(tests_on)
        self.tests_also = tests_also or {}
        self.kind = kind


TREES = [
    Tree(CLIENT_SRC, CLIENT, tests_on=[CLIENT_TESTING]),
    Tree(CLIENT_TESTING, on=[CLIENT_SRC]),
    Tree(CLIENT_FUZZ, on=[CLIENT_TESTING]),
    Tree(NATIVE_SRC, NATIVE, on=[CLIENT_SRC], tests_on=[NATIVE_TESTING], tests_also=NATIVE_TESTS_ALSO),
    Tree(NATIVE_TESTING, on=[NATIVE_SRC, CLIENT_TESTING]),
    Tree(NATIVE_BENCH, on=[NATIVE_SRC], tests_on=[NATIVE_TESTING]),
    Tree(NATIVE_FUZZ, on=[NATIVE_TESTING, CLIENT_FUZZ]),
    Tree(NATIVE_TOOLS, on=[NATIVE_SRC + "/assets"]),
    Tree(WEB_SRC, WEB, kind="ts"),
]

README_SECTION = "How the code is laid out"

# ---------------------------------------------------------------------------
# Reading.

CPP_FILES = (".h", ".hpp", ".cpp", ".cc", ".in")
TS_FILES = (".ts", ".tsx", ".js", ".jsx", ".mjs")
TEST_FILE = re.compile(r"(_test|_bench)\.(cpp|cc)$|\.test\.(ts|tsx|js|jsx|mjs)$")
CPP_INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*(?:"([^"\n]+)"|<([^>\n]+)>)', re.M)
TS_IMPORT = re.compile(
    r"""^[ \t]*(?:import|export)\s+[\w$\s{},*]*?\bfrom\s*(["'])(?P<a>[^"'\n]+)\1"""  # import x from "y"
    r"""|^[ \t]*import\s*(["'])(?P<b>[^"'\n]+)\3"""                              # import "./y.css"
    r"""|\bimport\s*\(\s*(["'])(?P<c>[^"'\n]+)\5\s*\)""",                         # import("./y")
    re.M)
TS_RESOLVE = ("", ".ts", ".tsx", ".js", ".jsx", ".mjs", "/index.ts", "/index.tsx", "/index.js")


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def cpp_includes(text):
    """(line, name, quoted) of every include."""
    for m in CPP_INCLUDE.finditer(text):
        quoted = m.group(1) is not None
        yield text.count("\n", 0, m.start()) + 1, m.group(1) if quoted else m.group(2), quoted


def ts_imports(text):
    """(line, specifier) of every relative import ("./x", "../y")."""
    for m in TS_IMPORT.finditer(text):
        group = next(g for g in ("a", "b", "c") if m.group(g) is not None)
        spec = m.group(group)
        if spec == "." or spec == ".." or spec.startswith(("./", "../")):
            yield text.count("\n", 0, m.start(group)) + 1, spec


def files_of(root, tree):
    base = os.path.join(root, tree.root)
    for dirpath, dirnames, filenames in os.walk(base):
        dirnames[:] = sorted(d for d in dirnames if d not in ("node_modules", "dist"))
        for name in sorted(filenames):
            yield os.path.relpath(os.path.join(dirpath, name), base)


def row_name(key):
    return "the top folder" if key == "." else key


def is_under(path, folder):
    return folder in (".", "") or path == folder or path.startswith(folder + "/")


# ---------------------------------------------------------------------------
# The check.

class Checker:
    def __init__(self, root, trees, readme=True):
        self.root = root
        self.trees = trees
        self.readme = readme
        self.errors = []
        self.files = 0
        self.includes = 0

    def error(self, where, text):
        self.errors.append(f"{where}: {text}")

    # The tables themselves: rows that exist, no cycle, every folder placed.
    def check_table(self, tree):
        rows = tree.layers
        if rows is None:
            return
        where = f"scripts/layer_check.py ({tree.root})"
        for key, below in list(rows.items()) + list(tree.tests_also.items()):
            for name in below.split():
                if name not in rows:
                    self.error(where, f"{key} names {name}, which has no row")
        for key in tree.tests_also:
            if key not in rows:
                self.error(where, f"tests_also names {key}, which has no row")
        for key in rows:
            path = os.path.join(self.root, tree.root, key)
            if key != "." and not os.path.exists(path):
                self.error(where, f"the row {key} names no folder or file of {tree.root}")
        folders = set()
        for rel in files_of(self.root, tree):
            folders.add(os.path.dirname(rel) or ".")
        for folder in sorted(folders - set(rows)):
            self.error(f"{tree.root}/{folder}" if folder != "." else tree.root,
                       "this folder has no row in scripts/layer_check.py: place it between the folders it "
                       "uses and the ones that use it (and in the README)")
        # A cycle would make up and down meaningless.
        state = {}

        def visit(key, trail):
            if state.get(key) == "done":
                return
            if state.get(key) == "open":
                cycle = trail[trail.index(key):] + [key]
                self.error(where, "the rows go round: " + " -> ".join(cycle))
                return
            state[key] = "open"
            for name in rows.get(key, "").split():
                if name in rows:
                    visit(name, trail + [key])
            state[key] = "done"

        for key in rows:
            visit(key, [])

    def closure(self, rows, names):
        seen = set()
        todo = list(names)
        while todo:
            name = todo.pop()
            if name in seen or name not in rows:
                continue
            seen.add(name)
            todo.extend(rows[name].split())
        return seen

    def row_of(self, tree, rel):
        """The table row a file belongs to: the longest row that is it or holds it."""
        best = "."
        for key in tree.layers:
            if key == ".":
                continue
            stem = os.path.splitext(key)[0] if "." in os.path.basename(key) else None
            if is_under(rel, key) or (stem and os.path.splitext(rel)[0] == stem):
                if best == "." or len(key) > len(best):
                    best = key
        return best

    def tree_of(self, path):
        """The tree (longest root) that holds a path relative to ROOT."""
        best = None
        for tree in self.trees:
            if is_under(path, tree.root) and (best is None or len(tree.root) > len(best.root)):
                best = tree
        return best

    def sits_on(self, tree, test):
        """The paths a file of `tree` may include from outside its own tree."""
        paths, todo = [], list(tree.on) + (list(tree.tests_on) if test else [])
        while todo:
            path = todo.pop(0)
            if path in paths:
                continue
            paths.append(path)
            below = next((t for t in self.trees if t.root == path), None)
            if below is not None:
                todo.extend(below.on)
        return paths

    def check_file(self, tree, rel):
        test = bool(TEST_FILE.search(rel))
        path = os.path.join(self.root, tree.root, rel)
        text = read(path)
        on = self.sits_on(tree, test)
        if tree.kind == "c++":
            search = [os.path.dirname(path), os.path.join(self.root, tree.root)]
            for p in on + [t.root for t in self.trees]:
                owner = self.tree_of(p)
                if owner is not None and owner.kind == "c++":
                    search.append(os.path.join(self.root, owner.root))
            for line, name, quoted in cpp_includes(text):
                for base in search if quoted else search[1:]:
                    candidate = os.path.normpath(os.path.join(base, name))
                    if os.path.isfile(candidate):
                        self.includes += 1
                        self.check_edge(tree, rel, test, on, line, f'"{name}"',
                                        os.path.relpath(candidate, self.root))
                        break
        else:
            for line, spec in ts_imports(text):
                target = os.path.normpath(os.path.join(os.path.dirname(path), spec))
                for suffix in TS_RESOLVE:
                    if os.path.isfile(target + suffix):
                        target += suffix
                        break
                self.includes += 1
                self.check_edge(tree, rel, test, on, line, f'"{spec}"', os.path.relpath(target, self.root))

    def check_edge(self, tree, rel, test, on, line, shown, target):
        where = f"{tree.root}/{rel}:{line}"
        into = self.tree_of(target)
        if into is tree:
            if tree.layers is None:
                return
            here, there = self.row_of(tree, rel), self.row_of(tree, os.path.relpath(target, tree.root))
            rows = tree.layers
            if here == there or here not in rows or there not in rows:  # no row: told by check_table
                return
            allowed = self.closure(rows, rows[here].split())
            if test:
                allowed |= self.closure(rows, tree.tests_also.get(here, "").split())
            if there in allowed:
                return
            below = rows[here].split()
            if below:
                named = f"{row_name(here)} includes from {', '.join(below)} and what those include"
            else:
                named = f"{row_name(here)} includes from no other folder of {tree.root}"
            if here in self.closure(rows, rows[there].split()):
                way = f"goes up: {row_name(there)} sits on {row_name(here)}"
            else:
                way = f"goes sideways: {row_name(here)} and {row_name(there)} do not sit on each other"
            self.error(where, f"{shown} {way} ({named})")
            return
        if any(is_under(target, p) for p in on):
            return
        if into is None:
            self.error(where, f"{shown} leaves the project's trees ({target})")
            return
        if any(is_under(target, p) for p in self.sits_on(tree, True) if p not in on):
            self.error(where, f"{shown} is test support ({into.root}): only tests and benchmarks include it")
            return
        if any(is_under(tree.root, p) for p in self.sits_on(into, True)):
            self.error(where, f"{shown} goes up: {into.root} sits on {tree.root}")
        else:
            self.error(where, f"{shown} goes sideways into {into.root}, which {tree.root} does not sit on")

    def check_readme(self, tree):
        path = os.path.join(self.root, "README.md")
        if not self.readme or tree.layers is None or not os.path.isfile(path):
            return
        text = read(path)
        m = re.search(r"^## " + re.escape(README_SECTION) + r"\n(.*?)(?=^## |\Z)", text, re.M | re.S)
        if m is None:
            self.error("README.md", f'no section "{README_SECTION}"')
            return
        spans = re.findall(r"`([^`\n]+)`", m.group(1))
        for key in tree.layers:
            if key == "." or os.path.splitext(key)[1]:
                continue
            if not any(s.rstrip("/") == key or s.rstrip("/").endswith("/" + key) for s in spans):
                self.error("README.md", f'"{README_SECTION}" does not name {tree.root}/{key} (as `{key}`)')

    def run(self):
        for tree in self.trees:
            self.check_table(tree)
            self.check_readme(tree)
            exts = CPP_FILES if tree.kind == "c++" else TS_FILES
            for rel in files_of(self.root, tree):
                if rel.endswith(exts):
                    self.files += 1
                    self.check_file(tree, rel)
        return self.errors


# ---------------------------------------------------------------------------
# The self-test.

def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def expect(label, errors, wanted, exact=True):
    """`wanted`: (file:line prefix, words the message must hold)."""
    missing = [w for w in wanted if not any(e.startswith(w[0] + ":") and w[1] in e for e in errors)]
    extra = [e for e in errors if not any(e.startswith(w[0] + ":") and w[1] in e for w in wanted)]
    if missing or (exact and extra):
        print(f"layer check self-test: {label} failed", file=sys.stderr)
        for w in missing:
            print(f"  wanted: {w[0]}: ...{w[1]}...", file=sys.stderr)
        for e in extra if exact else []:
            print(f"  unexpected: {e}", file=sys.stderr)
        for e in errors:
            print(f"  got: {e}", file=sys.stderr)
        return False
    return True


def self_test(root):
    ok = True
    with tempfile.TemporaryDirectory(prefix="layer-check-") as tmp:
        # A made-up checkout: a library, its test support and a web tree.
        made = os.path.join(tmp, "made")
        write(made, "lib/src/low/a.h", '#pragma once\n#include <vector>\n')
        write(made, "lib/src/mid/b.h", '#pragma once\n#include "low/a.h"\n')
        write(made, "lib/src/top/c.cpp", '#include "mid/b.h"\n#include "low/a.h"\n')
        write(made, "lib/src/side/d.h", '#pragma once\n#include "low/a.h"\n')
        write(made, "lib/src/mid/b_test.cpp", '#include "mid/b.h"\n#include "helper.h"\n')
        write(made, "lib/testing/helper.h", '#pragma once\n#include "top/c.h"\n')
        write(made, "lib/src/top/c.h", "#pragma once\n")
        write(made, "web/src/low/x.ts", 'import { y } from "react";\nexport const x = 1;\n')
        write(made, "web/src/top/y.tsx", 'import {\n  x,\n} from "../low/x";\nimport "./y.css";\n')
        write(made, "web/src/top/y.css", "")
        write(made, "README.md", "## " + README_SECTION + "\n\n`low`, `mid`, `side`, `lib/src/top`.\n")
        layers = {"low": "", "mid": "low", "side": "low", "top": "mid side"}
        trees = [Tree("lib/src", dict(layers), tests_on=["lib/testing"]),
                 Tree("lib/testing", on=["lib/src"]),
                 Tree("web/src", {"low": "", "top": "low"}, kind="ts")]

        ok &= expect("a clean tree", Checker(made, trees, readme=False).run(), [])
        ok &= expect("a named README", Checker(made, trees[:1]).run(), [])

        write(made, "lib/src/low/a.h", '#pragma once\n#include <vector>\n#include "mid/b.h"\n')
        write(made, "lib/src/mid/b.h", '#pragma once\n#include "low/a.h"\n#include <side/d.h>\n')
        write(made, "lib/src/side/e.cpp", '#include "helper.h"\n')
        write(made, "lib/src/low/f.cpp", '// #include "top/c.h" is not read: only the line start is\n'
                                          '  #  include "top/c.h"\n')
        write(made, "web/src/low/z.ts", '// import { y } from "../top/y";\n'
                                        'export { y } from "../top/y";\n'
                                        'const lazy = () => import("../top/y");\n'
                                        'import type {\n  Y,\n} from "../../../outside";\n')
        ok &= expect("upward and sideways includes", Checker(made, trees, readme=False).run(), [
            ("lib/src/low/a.h:3", "goes up: mid sits on low"),
            ("lib/src/mid/b.h:3", "goes sideways: mid and side"),
            ("lib/src/side/e.cpp:1", "is test support (lib/testing)"),
            ("lib/src/low/f.cpp:2", "goes up: top sits on low"),
            ("web/src/low/z.ts:2", '"../top/y" goes up: top sits on low'),
            ("web/src/low/z.ts:3", '"../top/y" goes up'),
            ("web/src/low/z.ts:6", "leaves the project's trees"),
        ])

        os.makedirs(os.path.join(made, "lib/src/new"))
        write(made, "lib/src/new/n.h", "")
        trees[0].layers["mid"] = "low top"
        trees[0].layers["gone"] = ""
        ok &= expect("a table that does not hold", Checker(made, trees[:1]).run(), [
            ("lib/src/new", "has no row"),
            ("scripts/layer_check.py (lib/src)", "the rows go round: "),
            ("scripts/layer_check.py (lib/src)", "the row gone names no folder"),
            ("README.md", "does not name lib/src/gone"),
        ], exact=False)

        # This checkout's own tables, on a copy with an upward include in each C++ tree.
        copy = os.path.join(tmp, "copy")
        kept = CPP_FILES + TS_FILES + (".css",)

        def skip(folder, names):
            return [n for n in names if n in ("node_modules", "dist")
                    or (os.path.isfile(os.path.join(folder, n)) and not n.endswith(kept))]

        for tree in TREES:
            shutil.copytree(os.path.join(root, tree.root), os.path.join(copy, tree.root), ignore=skip,
                            dirs_exist_ok=True)
        shutil.copy(os.path.join(root, "README.md"), copy)
        injected = [(CLIENT_SRC, "text/utf8.h", '#include "base/error.h"', "goes up: base sits on text"),
                    (CLIENT_SRC, "api/client.h", '#include "syncer/syncer.h"', "goes up: syncer sits on api"),
                    (NATIVE_SRC, "core/app_state.h", '#include "startup/app.h"', "goes up: startup sits on core"),
                    (NATIVE_SRC, "shell/shell.h", '#include "bridge/bridge_core.h"', "goes up: bridge sits on shell"),
                    (CLIENT_SRC, "base/file_io.h", '#include "bridge/bridge_core.h"', "goes up: tavio-app/native/src"),
                    (CLIENT_SRC, "api/upload.cpp", '#include "watcher/file_watcher.h"', "goes sideways: api and watcher"),
                    (CLIENT_SRC, "config/paths.h", '#include "temp_dir.h"', "is test support")]
        wanted = []
        for tree_root, rel, line, words in injected:
            path = os.path.join(copy, tree_root, rel)
            with open(path) as f:
                lines = f.read().split("\n")
            lines.insert(2, line)
            with open(path, "w") as f:
                f.write("\n".join(lines))
            wanted.append((f"{tree_root}/{rel}:3", words))
        ok &= expect("this checkout with upward includes", Checker(copy, TREES).run(), wanted, exact=False)
    if ok:
        print("layer check self-test: upward, sideways and test-support includes fail, with file and line")
    return ok


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    if "--self-test" in argv:
        return 0 if self_test(root) else 1
    trees = TREES
    checker = Checker(root, trees)
    errors = checker.run()
    for e in errors:
        print(e, file=sys.stderr)
    if errors:
        print(f"layer check: {len(errors)} includes or rows out of place (tables in scripts/layer_check.py)",
              file=sys.stderr)
        return 1
    print(f"layer check: {checker.includes} includes of {checker.files} files in {len(trees)} trees, each goes down")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
