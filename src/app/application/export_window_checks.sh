#!/usr/bin/env bash
# File → "Экспорт" in the editor window on a virtual X display, as a user
# exports: for each format of the submenu the desktop's save dialog opens, a
# path typed into it is written, and the file is read back by readers nobody
# here wrote (Python's json, csv and xml, ezdxf, numpy-stl), the GLB and
# glTF by the Khronos validator (tests/gltf_peer) and the IFC file by web-ifc
# (tests/ifc_peer) when they are installed, and the status line must name the
# IFC file written. PDF has no writer yet and stays greyed. DXF and SVG draw
# the active view: the 3D view as its camera sees it, then a floor plan
# opened from its tab. The
# standalone 3D view ("3D HTML") comes last, then a coordination copy into
# Revit 2026, read by olefile and opened again. Screenshots of the menu and
# of each dialog are kept.
# Needs Xvfb, openbox, xdotool, zenity and netpbm; skips (exit 77) without them.
# Usage: export_window_checks.sh path/to/dorvek model.rvt [screenshot-folder]
set -euo pipefail
binary="$1"
model="$2"
shots="${3:-}"
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/window_checks.sh"
window_check_require Xvfb openbox xdotool xwininfo xwd xwdtopnm pnmtopng zenity python3
[[ -f "$model" ]] || { echo "skip: no corpus model at $model"; exit 77; }
window_check_setup 1600x1000x24
export DORVEK_LANG=ru DORVEK_LOG=debug ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1
# The window writes the text it draws here: the status line is read from it.
export DORVEK_DRAWN_TEXT="$work/drawn.txt"

copy="$work/Проект.rvt"
cp "$model" "$copy"
chmod u+w "$copy"
out="$work/out"
mkdir -p "$out"

hover_at() {
  local X Y
  eval "$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4}')"
  pointer_to "$((X + $1))" "$((Y + $2))"
}

# Where the menus are in the 1500-point layout: the ribbon's "Файл" button,
# the document block's "Экспорт" entry, and the submenu's rows beside it.
file_x=30 file_y=46
export_x=80 export_y=267
row_x=428 row_y0=267 row_h=17

# open_export_menu: the File menu and its "Экспорт" submenu, open.
open_export_menu() {
  click_at "$file_x" "$file_y"
  hover_at "$export_x" "$export_y"
}

# export_row ROW PATH: clicks the submenu's row ROW, types PATH into the save
# dialog and waits for the file.
export_row() {
  local row="$1" target="$2" name="$3" below="${4:-0}"
  dialog=""
  for _ in 1 2 3; do
    open_export_menu
    click_at "$row_x" "$((row_y0 + row * row_h + below))"
    wait_for_dialog 100 && break
    pgrep -P "$app" -x zenity >/dev/null && { wait_for_dialog 600 || true; break; }
    xdotool key Escape
  done
  [[ -n "$dialog" ]] || { shot "export_${name}_no_dialog"; fail "the $name entry showed no save dialog"; }
  dialog_ready || fail "the save dialog of $name never took the keyboard"
  [[ -n "$shots" ]] && { xwd -id "$dialog" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$shots/export_${name}_dialog.png"; }
  type_dialog_path "$target"
  dialog_gone || fail "the save dialog of $name stayed open"
  wait_file "$target" || { shot "export_${name}_not_written"; fail "the $name export wrote no file at $target"; }
}

start_editor "$copy"
wait_log 'model open' || fail "the model did not open"
wait_log '3D picture' || fail "the model's 3D picture was not drawn"
settle_after_log '3D picture'
eval "$(xwininfo -id "$wid" | awk '/Width:/ {print "WIDTH=" $2}')"
((WIDTH == 1500)) || fail "the window is $WIDTH points wide, not the 1500 the menu positions assume"
open_export_menu
shot export_menu
# The "Файл" button closes its menu again. Escape would not: it closes only
# the submenu, which the pointer resting on "Экспорт" opens again at once, so
# the next click on "Файл" would close the menu instead of opening it.
click_at "$file_x" "$file_y"

# The model formats from the 3D view: rows 2.. are the formats in menu order.
declare -A row_of=([glb]=2 [gltf]=3 [ifc]=4 [obj]=5 [stl]=6 [dxf]=7 [svg]=8 [csv]=10 [json]=11)
export_row "${row_of[ifc]}" "$out/model.ifc" ifc
status_named=""
for _ in $(seq 100); do
  grep -qF "Экспорт записан: $out/model.ifc" "$work/drawn.txt" 2>/dev/null && { status_named=1; break; }
  sleep 0.1
done
shot export_ifc_written
[[ -n "$status_named" ]] || fail "the status line does not name the IFC file written"
for format in glb gltf obj stl csv json; do
  export_row "${row_of[$format]}" "$out/model.$format" "$format"
  shot "export_${format}_written"
done

# Apart below the formats: the standalone 3D view.
export_row 12 "$out/model.html" html 4
shot export_html_written

python3 - "$out" <<'PY' || fail "an exported file did not read back"
import csv, io, json, struct, sys, xml.etree.ElementTree as ET
from html.parser import HTMLParser
from stl import mesh
out = sys.argv[1]
glb = open(out + "/model.glb", "rb").read()
assert glb[:4] == b"glTF" and struct.unpack_from("<I", glb, 8)[0] == len(glb)
gltf = json.load(open(out + "/model.gltf", encoding="utf-8"))
assert gltf["asset"]["version"] == "2.0"
obj = open(out + "/model.obj", encoding="utf-8").read().splitlines()
assert obj[0] == "# DORVEK" and any(l.startswith("f ") for l in obj)
stl = mesh.Mesh.from_file(out + "/model.stl")
assert len(stl.vectors) == sum(1 for l in obj if l.startswith("f "))
rows = list(csv.reader(io.StringIO(open(out + "/model.csv", encoding="utf-8-sig").read()), delimiter=";"))
meta = json.load(open(out + "/model.json", encoding="utf-8"))
assert sum(meta["categories"].values()) == meta["element_count"] == len(rows) - 1
class Data(HTMLParser):
    found = set()
    def handle_starttag(self, tag, attrs):
        if tag == "script": self.found.add(dict(attrs).get("id"))
page = Data()
page.feed(open(out + "/model.html", encoding="utf-8").read())
assert {"review-data", "review-bin", "review-script"} <= page.found, page.found
ifc = open(out + "/model.ifc", encoding="ascii").read()
assert ifc.startswith("ISO-10303-21;\nHEADER;\n") and "FILE_SCHEMA(('IFC4'));" in ifc
assert ifc.endswith("END-ISO-10303-21;\n") and "=IFCBUILDINGSTOREY(" in ifc
print("read back: glb, gltf, obj and stl (%d triangles), csv and json (%d elements), html, ifc" %
      (len(stl.vectors), meta["element_count"]))
PY

# The Khronos validator finds no error in the GLB and the glTF the user got.
gltf_peer="$(dirname "${BASH_SOURCE[0]}")/../../../tests/gltf_peer"
if [[ -d "$gltf_peer/node_modules/gltf-validator" ]]; then
  reports="$(node "$gltf_peer/validate.mjs" "$out/model.glb" "$out/model.gltf")" ||
    fail "the glTF validator did not run"
  python3 -c '
import json, sys
reports = [json.loads(line) for line in sys.stdin if line.strip()]
assert len(reports) == 2, reports
for r in reports:
    assert r["errors"] == 0, r
print("the glTF validator: no error in the GLB and the glTF")' <<<"$reports" ||
    fail "the glTF validator reports errors: $reports"
fi

# web-ifc opens the IFC file with every line of IFC4's attribute count.
peer="$(dirname "${BASH_SOURCE[0]}")/../../../tests/ifc_peer"
if [[ -d "$peer/node_modules/web-ifc" ]]; then
  checked="$(node "$peer/ifc_export_check.mjs" "$out/model.ifc" 2>/dev/null)" ||
    fail "web-ifc did not run on the IFC file"
  IFS=$'\t' read -r _ opened storeys faults first _ <<<"$checked"
  [[ "$opened" == ok && "$storeys" -gt 0 && "$faults" == 0 ]] ||
    fail "web-ifc: $opened, $storeys storeys, $faults lines off IFC4 ($first)"
  echo "web-ifc opened the IFC file: $storeys storeys"
fi

# DXF and SVG of the 3D view: its edges as the camera sees them.
for format in dxf svg; do
  export_row "${row_of[$format]}" "$out/view3d.$format" "3d_$format"
  shot "export_3d_${format}_written"
done

# The floor plan's tab, then DXF and SVG of it.
plan_x=343 plan_y=177
if ((plan_x > 0)); then
  click_at "$plan_x" "$plan_y"
  settle_now
  shot export_plan_open
  for format in dxf svg; do
    export_row "${row_of[$format]}" "$out/plan.$format" "$format"
    shot "export_${format}_written"
  done
  python3 - "$out" <<'PY' || fail "the plan's DXF or SVG did not read back"
import sys, xml.etree.ElementTree as ET
import ezdxf
out = sys.argv[1]
counts = []
for view in ("plan", "view3d"):
    lines = len(ezdxf.readfile(out + "/" + view + ".dxf").modelspace().query("LINE"))
    assert lines > 0, view
    counts.append(lines)
    assert ET.parse(out + "/" + view + ".svg").getroot().tag.endswith("svg"), view
print("read back: the DXF and SVG of the plan (%d lines) and of the 3D view (%d lines)" % tuple(counts))
PY
fi
# File → "Координационная копия Revit 2026…", just below "Экспорт": the
# save dialog, the copy written where the user said and named on the status
# line, then the copy read by olefile (a Revit 2026 file by its
# BasicFileInfo) and opened again in the editor as a Revit 2026 project.
coordination="$out/Проект_координация_2026.rvt"
dialog=""
for _ in 1 2 3; do
  click_at "$file_x" "$file_y"
  click_at "$export_x" "$((export_y + 17))"
  wait_for_dialog 100 && break
  pgrep -P "$app" -x zenity >/dev/null && { wait_for_dialog 600 || true; break; }
  xdotool key Escape
done
[[ -n "$dialog" ]] || { shot coordination_no_dialog; fail "the coordination copy showed no save dialog"; }
dialog_ready || fail "the coordination copy's save dialog never took the keyboard"
[[ -n "$shots" ]] && { xwd -id "$dialog" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$shots/coordination_dialog.png"; }
type_dialog_path "$coordination"
dialog_gone || fail "the coordination copy's save dialog stayed open"
wait_file "$coordination" || { shot coordination_not_written; fail "no coordination copy at $coordination"; }
status_named=""
for _ in $(seq 100); do
  grep -qF "Координационная модель Revit 2026 сохранена в $coordination" "$work/drawn.txt" 2>/dev/null &&
    { status_named=1; break; }
  sleep 0.1
done
shot coordination_written
[[ -n "$status_named" ]] || fail "the status line does not name the coordination copy written"
python3 - "$coordination" <<'PY' || fail "the coordination copy is not a Revit 2026 file to olefile"
import re, sys
import olefile
ole = olefile.OleFileIO(sys.argv[1])
info = ole.openstream("BasicFileInfo").read()
# The release is the first text of the stream: a count of UTF-16 units, then the units.
year = re.search(rb"\x04\x00\x00\x00((?:[0-9]\x00){4})", info).group(1).decode("utf-16-le")
assert year == "2026", year
partitions = [s for s in ole.listdir() if s[0] == "Partitions"]
assert partitions, ole.listdir()
print("olefile: the coordination copy is a Revit %s file with %d partitions" % (year, len(partitions)))
PY
alive || fail "the editor ended during the exports"
stop_editor
: >"$work/drawn.txt"
start_editor "$coordination"
wait_log 'model open' || fail "the coordination copy did not open again"
settle_after_log 'model open'
shot coordination_reopened
grep -qF "Revit 2026" "$work/drawn.txt" || fail "the coordination copy does not open as a Revit 2026 project"
stop_editor
echo "ok: every format with a writer exported from the File menu, and a coordination copy"
