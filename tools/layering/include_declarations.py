#!/usr/bin/env python3
"""Every header a module's sources include must belong to a library the module
declares (itself, or one it links, directly or through what that links).

The link-alone checks only see what a module calls: a header-only type, an
inline function or a template from another module links without a trace, so
a module can come to lean on a library it never named. This check reads the
includes themselves.

Usage: include_declarations.py SOURCE_ROOT MODULE_TABLE

MODULE_TABLE is written by CMake at generation time, one target a line:
  name <TAB> source dir <TAB> sources (;) <TAB> linked libraries (;)
A project header belongs to the target whose sources lie in its folder, else
to the nearest enclosing folder's target. A library header belongs to the
imported target in EXTERNAL below; headers of the system and the standard
library are not checked.
"""

import os
import re
import sys

# Include prefixes of the libraries the build finds, and the targets that
# declare them. A prefix ending in "/" names a folder, any other a file.
# Dear ImGui comes with our build of its backends, in every configuration.
EXTERNAL = {
    "fmt/": "fmt::fmt",
    "tbb/": "TBB::tbb",
    "oneapi/tbb/": "TBB::tbb",
    "oneapi/tbb.h": "TBB::tbb",
    "glm/": "glm::glm",
    "spdlog/": "spdlog::spdlog",
    "epoxy/": "PkgConfig::EPOXY",
    "openssl/": "OpenSSL::Crypto",
    "gtest/": "GTest::gtest",
    "gmock/": "GTest::gmock",
    "benchmark/": "benchmark::benchmark",
    "GLFW/": "glfw",
    "zlib.h": "ZLIB::ZLIB",
    "libdeflate.h": "PkgConfig::LIBDEFLATE",
    "httplib.h": "PkgConfig::CPP_HTTPLIB",
    "expat.h": "EXPAT::EXPAT",
    "png.h": "PNG::PNG",
    "ft2build.h": "Freetype::Freetype",
    "cairo/": "PkgConfig::CAIRO",
    "imgui.h": "dorvek_imgui_backends",
    "imgui_internal.h": "dorvek_imgui_backends",
    "imgui_freetype.h": "dorvek_imgui_backends",
    "imgui_impl_glfw.h": "dorvek_imgui_backends",
    "imgui_impl_opengl3.h": "dorvek_imgui_backends",
}

# Targets that stand for others: linking the key brings the values.
ALIASES = {
    "GTest::gtest_main": ["GTest::gtest"],
    "GTest::gmock_main": ["GTest::gmock", "GTest::gtest"],
    "GTest::gmock": ["GTest::gtest"],
    "benchmark::benchmark_main": ["benchmark::benchmark"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)


def read_table(path):
    targets = {}
    with open(path, encoding="utf-8") as table:
        for line in table:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 4:
                continue
            name, source_dir, sources, links = fields
            targets[name] = {
                "dir": os.path.normpath(source_dir),
                "sources": [os.path.normpath(os.path.join(source_dir, s))
                            for s in sources.split(";") if s],
                "links": [l for l in links.split(";") if l],
            }
    return targets


def closure(targets, name):
    seen = set()
    todo = [name]
    while todo:
        current = todo.pop()
        if current in seen:
            continue
        seen.add(current)
        todo.extend(ALIASES.get(current, []))
        if current in targets:
            todo.extend(targets[current]["links"])
    return seen


def folder_owners(targets):
    owners = {}
    for name, target in sorted(targets.items()):
        folders = {os.path.dirname(s) for s in target["sources"]} or {target["dir"]}
        for folder in folders:
            # A library owns its folder before the test program beside it.
            if folder not in owners or owners[folder].endswith("_test"):
                owners[folder] = name
    return owners


def owner_of(owners, header):
    folder = os.path.dirname(header)
    while folder and folder != os.path.dirname(folder):
        if folder in owners:
            return owners[folder]
        folder = os.path.dirname(folder)
    return None


def is_test_support(header):
    """A header of the tests: named so, or one that includes the test framework."""
    if "test" in os.path.basename(header):
        return True
    with open(header, encoding="utf-8", errors="replace") as text:
        return any(h.startswith(("gtest/", "gmock/")) for _, h in INCLUDE.findall(text.read()))


def external_target(header):
    for prefix, target in EXTERNAL.items():
        if header.startswith(prefix) if prefix.endswith("/") else header == prefix:
            return target
    return None


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    root = os.path.normpath(sys.argv[1])
    targets = read_table(sys.argv[2])
    owners = folder_owners(targets)
    faults = []
    checked = 0
    for name, target in sorted(targets.items()):
        declared = closure(targets, name)
        files = set(target["sources"])
        # The headers beside the sources are the module's too; the test
        # support headers among them are its test program's.
        is_test = name.endswith("_test")
        library = name[: -len("_test")] if is_test else name
        for folder in {os.path.dirname(s) for s in target["sources"]} | {target["dir"]}:
            if owners.get(folder) != library or not os.path.isdir(folder):
                continue
            for entry in os.listdir(folder):
                header = os.path.join(folder, entry)
                if entry.endswith((".hpp", ".h", ".inc")) and is_test_support(header) == is_test:
                    files.add(header)
        for path in sorted(files):
            if not path.startswith(root + os.sep) or not os.path.exists(path):
                continue
            with open(path, encoding="utf-8", errors="replace") as source:
                text = source.read()
            for kind, header in INCLUDE.findall(text):
                checked += 1
                if kind == '"':
                    full = os.path.normpath(os.path.join(root, header))
                    if not os.path.exists(full):
                        continue  # generated, or relative to the build
                    needed = owner_of(owners, full)
                else:
                    needed = external_target(header)
                if needed is None or needed in declared:
                    continue
                faults.append(f"{os.path.relpath(path, root)}: includes {header} of {needed}, "
                              f"which {name} does not declare")
    for fault in faults:
        print(fault)
    print(f"{checked} includes of {len(targets)} modules checked, {len(faults)} undeclared",
          file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
