#!/usr/bin/env python3
"""Reads every schedule workbook named (NAME.xlsx beside NAME.csv) with
openpyxl and with ExcelJS (read_xlsx.mjs beside this file) and compares its
cells with the CSV read by Python's csv module (";" separated, UTF-8 with a
byte-order mark): the same rows, texts equal, numeric cells equal to the
CSV's number. Also checks what a spreadsheet shows: the header and totals
rows bold and no other, columns 24, 24 and then 15 wide, every text an inline
string (no shared-strings part). Prints one JSON line a workbook with its
problems, then "N passed, M failed".

    check_schedules.py FILE.xlsx...
"""
import csv
import json
import os
import subprocess
import sys
import zipfile

import openpyxl


def csv_rows(path):
    with open(path, encoding="utf-8-sig", newline="") as f:
        return list(csv.reader(f, delimiter=";"))


def same(value, text):
    if value is None:
        return text == ""
    if isinstance(value, bool):
        return False
    if isinstance(value, (int, float)):
        try:
            return float(text) == float(value)
        except ValueError:
            return False
    return str(value) == text


def compare(rows, expected, reader, problems):
    if len(rows) != len(expected):
        problems.append(f"{reader}: {len(rows)} rows, the CSV has {len(expected)}")
        return
    for r, (got, want) in enumerate(zip(rows, expected), start=1):
        got = list(got) + [None] * (len(want) - len(got))
        if any(v is not None for v in got[len(want):]):
            problems.append(f"{reader}: row {r} has cells past the CSV's {len(want)}")
        for c, text in enumerate(want):
            if not same(got[c], text):
                problems.append(f"{reader}: row {r} column {c + 1}: {got[c]!r} against {text!r}")
                if len(problems) > 20:
                    return


# A width as a spreadsheet shows it: the file stores the characters' width
# plus the cell padding of the default font (5 pixels of 7 for Calibri 11).
PADDING = 0.7109375


def expected_widths(columns):
    return [24.0 if c < 2 else 15.0 for c in range(columns)]


def shown_widths(stored):
    return [None if w is None else round(w - PADDING, 6) if w % 1 else w for w in stored]


def check_openpyxl(path, expected, problems):
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    rows = [[cell.value for cell in row] for row in sheet.iter_rows()]
    compare(rows, expected, "openpyxl", problems)
    last = len(expected)
    for r, row in enumerate(sheet.iter_rows(), start=1):
        for cell in row:
            if cell.value is None:
                continue
            bold = bool(cell.font and cell.font.b)
            if bold != (r == 1 or r == last):
                problems.append(f"openpyxl: {cell.coordinate} bold={bold}")
                break
    columns = len(expected[0]) if expected else 0
    widths = [None] * columns
    for dimension in sheet.column_dimensions.values():
        for c in range(dimension.min, dimension.max + 1):
            if c <= columns:
                widths[c - 1] = dimension.width
    widths = shown_widths(widths)
    if widths != expected_widths(columns):
        problems.append(f"openpyxl: column widths {widths}")
    with zipfile.ZipFile(path) as package:
        names = package.namelist()
        if "xl/sharedStrings.xml" in names:
            problems.append("a shared-strings part: texts are not inline")
        sheet_xml = package.read("xl/worksheets/sheet1.xml").decode("utf-8")
        if 't="s"' in sheet_xml:
            problems.append("shared-string cells in the sheet")


def exceljs_reports(paths):
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "read_xlsx.mjs")
    reports = {}
    done = subprocess.run(["node", script, *paths], capture_output=True, text=True, check=False)
    for line in done.stdout.splitlines():
        report = json.loads(line)
        reports[report["path"]] = report
    return reports


def check_exceljs(report, expected, problems):
    if report is None:
        problems.append("exceljs: no report")
        return
    if "error" in report:
        problems.append("exceljs: " + report["error"])
        return
    compare(report["rows"], expected, "exceljs", problems)
    last = len(expected)
    bold = [i + 1 for i, b in enumerate(report["bold"]) if b]
    if bold != sorted({1, last}):
        problems.append(f"exceljs: bold rows {bold}")
    columns = len(expected[0]) if expected else 0
    if shown_widths(report["widths"][:columns]) != expected_widths(columns):
        problems.append(f"exceljs: column widths {report['widths']}")


def main():
    paths = sys.argv[1:]
    reports = exceljs_reports(paths)
    passed = failed = 0
    for path in paths:
        problems = []
        expected = csv_rows(path[: -len(".xlsx")] + ".csv")
        try:
            check_openpyxl(path, expected, problems)
        except Exception as error:  # a file openpyxl cannot read is a finding, not a crash
            problems.append(f"openpyxl: {error}")
        check_exceljs(reports.get(path), expected, problems)
        print(json.dumps({"path": path, "rows": len(expected), "problems": problems},
                         ensure_ascii=False))
        if problems:
            failed += 1
        else:
            passed += 1
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
