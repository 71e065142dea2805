"""The new plug-in project as its user's tools see it: `dorvek --new-plugin`
writes it, jsonschema checks the example manifest against the schema,
tomllib reads the Cargo files, every pinned checksum is the one of the crate
Debian ships, and Debian's cargo builds it offline. The built program says
to the window and to its user exactly what the C++ example dorvek-selection
says, case by case, and packaged under its .exe name it installs with
--install-plugin. Arguments: the dorvek executable and the C++ example."""

import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import tomllib
from http.server import BaseHTTPRequestHandler, HTTPServer

import jsonschema

REGISTRY = pathlib.Path("/usr/share/cargo/registry")
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def tool(name):
    # Debian's own toolchain, the one CI has, before any other on the PATH.
    debian = pathlib.Path("/usr/bin") / name
    return str(debian) if debian.exists() else shutil.which(name)


def main():
    dorvek, cpp_example = sys.argv[1], sys.argv[2]
    work = pathlib.Path(tempfile.mkdtemp(prefix="dorvek_new_plugin_"))
    try:
        project = work / "nested" / "my plugin"
        made = subprocess.run([dorvek, "--new-plugin", str(project)], capture_output=True, text=True)
        check(made.returncode == 0, "--new-plugin exits 0: " + made.stderr)
        check(json.loads(made.stdout) == {"created": str(project)}, "--new-plugin names the folder")
        names = sorted(str(p.relative_to(project)) for p in project.rglob("*"))
        check(names == sorted(["README.md", "AGENTS.md", "plugin.schema.json", "dorvek.plugin.json",
                               "Cargo.toml", "Cargo.lock", "build-plugin.ps1", "src", "src/main.rs",
                               "src/editor.rs"]), "the nine files and src: %s" % names)

        sdk = subprocess.run([dorvek, "--plugin-sdk"], capture_output=True, check=True)
        guide = json.loads(sdk.stdout)["guide"]
        check((project / "README.md").read_bytes() == guide.encode(), "README.md is the SDK guide")

        schema = json.loads((project / "plugin.schema.json").read_text(encoding="utf-8"))
        jsonschema.Draft202012Validator.check_schema(schema)
        example = json.loads((project / "dorvek.plugin.json").read_text(encoding="utf-8"))
        errors = list(jsonschema.Draft202012Validator(schema).iter_errors(example))
        check(not errors, "the example manifest fits the schema: %s" % errors)
        broken = dict(example, api_version=2)
        check(list(jsonschema.Draft202012Validator(schema).iter_errors(broken)),
              "the schema refuses another api_version")

        manifest = tomllib.loads((project / "Cargo.toml").read_text(encoding="utf-8"))
        check(manifest["package"] == {"name": "dorvek-selection", "version": "1.0.0",
                                      "edition": "2021", "publish": False}, "Cargo.toml [package]")
        check(manifest["dependencies"] == {"serde_json": "1"}, "Cargo.toml [dependencies]")
        lock = tomllib.loads((project / "Cargo.lock").read_text(encoding="utf-8"))
        check(lock["version"] == 4, "the lock file is of version 4")
        packages = {p["name"]: p for p in lock["package"]}
        check(packages["dorvek-selection"].get("dependencies") == ["serde_json"],
              "the project depends on serde_json alone")
        for package in lock["package"]:
            if package["name"] == "dorvek-selection":
                continue
            crate = REGISTRY / ("%s-%s" % (package["name"], package["version"]))
            sums = json.loads((crate / ".cargo-checksum.json").read_text())
            check(package.get("checksum") == sums["package"],
                  "%s %s has Debian's checksum" % (package["name"], package["version"]))
            check(package.get("source") == "registry+https://github.com/rust-lang/crates.io-index",
                  "%s comes from crates.io" % package["name"])

        build_and_run(dorvek, cpp_example, project, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit("%d check(s) failed" % len(failures))
    print("new plug-in project checks passed")


def build_and_run(dorvek, cpp_example, project, work):
    # Debian's cargo reads lock files up to version 3, which the version-4
    # file differs from only in how it would spell git sources.
    copy = work / "build"
    shutil.copytree(project, copy)
    lock = copy / "Cargo.lock"
    lock.write_text(lock.read_text(encoding="utf-8").replace("\nversion = 4\n", "\nversion = 3\n"),
                    encoding="utf-8")
    (copy / ".cargo").mkdir()
    (copy / ".cargo" / "config.toml").write_text(
        '[source.crates-io]\nreplace-with = "debian"\n[source.debian]\ndirectory = "%s"\n' % REGISTRY)
    env = dict(os.environ, CARGO_HOME=str(work / "cargo-home"))
    if tool("rustc"):
        env["RUSTC"] = tool("rustc")
    built = subprocess.run([tool("cargo"), "build", "--offline", "--locked", "--quiet",
                            "--target-dir", str(work / "target")], cwd=copy, env=env,
                           capture_output=True, text=True)
    check(built.returncode == 0, "cargo build --offline: " + built.stderr)
    if built.returncode != 0:
        return
    program = work / "target" / "debug" / "dorvek-selection"
    seen = []

    class Window(BaseHTTPRequestHandler):
        def do_POST(self):
            body = self.rfile.read(int(self.headers["Content-Length"]))
            seen.append((body, self.headers["X-DORVEK-Instance"]))
            ids = list(range(1, 22))
            out = json.dumps({"jsonrpc": "2.0", "id": 1,
                              "result": {"structuredContent": {"ids": ids}}}).encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(out)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(out)

        def log_message(self, *args):
            pass

    server = HTTPServer(("127.0.0.1", 0), Window)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = "http://127.0.0.1:%d/mcp" % server.server_port
    base = {k: v for k, v in os.environ.items() if not k.startswith("DORVEK_")}
    cases = [
        ({"DORVEK_COMMAND_ID": "summarize", "DORVEK_MCP_URL": url, "DORVEK_MCP_INSTANCE": "1-ab"},
         0, "Выбрано элементов: 21. ID: " + ", ".join(map(str, range(1, 21))) + ", …\n", ""),
        ({}, 1, "", "Запустите команду «Сводка выделения» из вкладки «Плагины» DORVEK.\n"),
        ({"DORVEK_COMMAND_ID": "summarize"}, 1, "", "environment variable not found\n"),
        ({"DORVEK_COMMAND_ID": "summarize", "DORVEK_MCP_URL": "http://localhost:1/mcp"}, 1, "",
         "invalid socket address syntax\n"),
        ({"DORVEK_COMMAND_ID": "summarize", "DORVEK_MCP_URL": "http://10.0.0.1:1/mcp"}, 1, "",
         "Expected a loopback address for the running DORVEK window\n"),
        ({"DORVEK_COMMAND_ID": "summarize", "DORVEK_MCP_URL": "https://127.0.0.1:1/mcp"}, 1, "",
         "Expected the DORVEK editor's HTTP /mcp endpoint\n"),
        ({"DORVEK_COMMAND_ID": "summarize", "DORVEK_MCP_URL": "http://127.0.0.1:1/mcp",
          "DORVEK_MCP_INSTANCE": "a_b"}, 1, "", "Invalid DORVEK window instance\n"),
    ]
    # The C++ example under the sanitizers of the test build: its leak
    # report is not what it says.
    base_example = dict(base, ASAN_OPTIONS="detect_leaks=0")
    for extra, code, out, err in cases:
        ran = subprocess.run([str(program)], env=dict(base, **extra), capture_output=True,
                             text=True, timeout=30)
        said = (ran.returncode, ran.stdout, ran.stderr)
        check(said == (code, out, err), "%s gives %r" % (extra, said))
        cpp = subprocess.run([cpp_example], env=dict(base_example, **extra), capture_output=True,
                             text=True, timeout=30)
        check(said == (cpp.returncode, cpp.stdout, cpp.stderr),
              "%s: the C++ example says %r" % (extra, (cpp.returncode, cpp.stdout, cpp.stderr)))
    server.shutdown()
    request = (b'{"id":1,"jsonrpc":"2.0","method":"tools/call","params":'
               b'{"arguments":{},"name":"dorvek_get_selection"}}')
    check(seen == [(request, "1-ab")] * 2, "the window got one request from each: %s" % seen)

    # Packaged as its manifest names it, the build installs for a user.
    package = work / "package"
    package.mkdir()
    shutil.copy(project / "dorvek.plugin.json", package / "dorvek.plugin.json")
    shutil.copy(program, package / "dorvek-selection.exe")
    home = dict(os.environ, LOCALAPPDATA=str(work / "appdata"), XDG_DATA_HOME=str(work / "appdata"))
    installed = subprocess.run([dorvek, "--install-plugin", str(package / "dorvek.plugin.json")],
                               env=home, capture_output=True, text=True)
    check(installed.returncode == 0, "--install-plugin of the build: " + installed.stderr)
    listed = subprocess.run([dorvek, "--list-plugins"], env=home, capture_output=True, text=True)
    check(listed.returncode == 0 and "org.example.selection-summary" in listed.stdout,
          "--list-plugins names the installed build: " + listed.stdout + listed.stderr)


if __name__ == "__main__":
    main()
