#!/usr/bin/env python3
"""The peer of the schedule workbook benchmark: openpyxl writes the cells of
a schedule CSV (";" separated, UTF-8 with a byte-order mark) as a workbook,
in its fastest mode (write_only), with what ours carries: the bold header and
totals rows, numeric quantity and count cells, columns 24, 24 and then 15
wide. Reading the CSV is not timed. Prints one JSON line with the fastest
and the median of the passes.

    write_schedule_xlsx.py SCHEDULE.csv OUT.xlsx PASSES
"""
import csv
import json
import statistics
import sys
import time

from openpyxl import Workbook
from openpyxl.cell import WriteOnlyCell
from openpyxl.styles import Font
from openpyxl.utils import get_column_letter


def write(rows, numeric, out):
    book = Workbook(write_only=True)
    sheet = book.create_sheet("Ведомость")
    for c in range(len(rows[0])):
        sheet.column_dimensions[get_column_letter(c + 1)].width = 24 if c < 2 else 15
    bold = Font(bold=True)
    last = len(rows) - 1
    for r, row in enumerate(rows):
        cells = []
        for c, text in enumerate(row):
            value = text
            if (c in numeric and r > 0 and text) or (c == len(row) - 1 and r > 0):
                value = float(text)
            cell = WriteOnlyCell(sheet, value=value if value != "" else None)
            if r == 0 or r == last:
                cell.font = bold
            cells.append(cell)
        sheet.append(cells)
    book.save(out)


def main():
    path, out, passes = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(path, encoding="utf-8-sig", newline="") as f:
        rows = list(csv.reader(f, delimiter=";"))
    # The length, area and volume columns, as the header names them.
    numeric = {c for c, title in enumerate(rows[0])
               if title.startswith(("Длина", "Площадь", "Объем"))}
    times = []
    for _ in range(passes):
        start = time.perf_counter()
        write(rows, numeric, out)
        times.append((time.perf_counter() - start) * 1000)
    print(json.dumps({"rows": len(rows), "best_ms": min(times),
                      "median_ms": statistics.median(times)}))


if __name__ == "__main__":
    main()
