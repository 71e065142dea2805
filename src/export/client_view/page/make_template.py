#!/usr/bin/env python3
"""Fills the page skeleton with the bundled viewer script, the three.js
licence and the content security policy digest of that script, and writes
the template twice: as the HTML file itself and as a C++ source that carries
it inside the program.

usage: make_template.py PAGE BUNDLE LICENCE OUT_HTML OUT_CPP
"""
import base64
import hashlib
import sys

MARKER = "<!--DORVEK_DATA-->"


def main() -> int:
    page_path, bundle_path, licence_path, out_html, out_cpp = sys.argv[1:6]
    page = open(page_path, encoding="utf-8").read()
    script = open(bundle_path, encoding="utf-8").read().strip()
    licence = open(licence_path, encoding="utf-8").read().strip()
    # The script sits inside one script element and the licence inside one
    # comment: neither may end its container early, and the data marker
    # must be the page's own, once.
    if "</script" in script.lower():
        sys.exit("the viewer script holds a closing script tag")
    if "--" in licence:
        sys.exit("the licence text would end its comment")
    digest = base64.b64encode(hashlib.sha256(script.encode("utf-8")).digest()).decode("ascii")
    html = (page.replace("@SCRIPT_DIGEST@", "sha256-" + digest)
                .replace("@THREE_LICENSE@", licence)
                .replace("@VIEWER_SCRIPT@", script))
    if html.count(MARKER) != 1:
        sys.exit("the page must hold the data marker exactly once")
    data = html.encode("utf-8")
    with open(out_html, "wb") as out:
        out.write(data)
    lines = ["// Generated from the client view page at build time: do not edit.",
             "#include \"src/export/client_view/client_view_template.hpp\"",
             "", "namespace dorvek {", "namespace {", "",
             "constexpr char kPage[] ="]
    for start in range(0, len(data), 96):
        piece = data[start:start + 96]
        lines.append('    "' + "".join(f"\\{b:03o}" if b < 0x20 or b >= 0x7f or b in b'"\\?' else chr(b)
                                       for b in piece) + '"')
    lines[-1] += ";"
    lines += ["", "}  // namespace", "",
              "std::string_view client_view_template() { return {kPage, sizeof kPage - 1}; }", "",
              f"std::string_view client_view_script_digest() {{ return \"sha256-{digest}\"; }}", "",
              "}  // namespace dorvek", ""]
    with open(out_cpp, "w", encoding="ascii") as out:
        out.write("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
