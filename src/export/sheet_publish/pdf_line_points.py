"""Prints every point a PDF page's paths go through, in page points.

Each moveto and lineto operand is taken through the transformation in force
when pypdf meets it, so the points are where a viewer draws them. One line
per point: "x y"; the first line is the number of points.
"""

import sys

import pypdf


def main(path):
    points = []

    def before(operator, operands, cm, tm):
        if operator in (b"m", b"l") and len(operands) == 2:
            x, y = float(operands[0]), float(operands[1])
            points.append((cm[0] * x + cm[2] * y + cm[4], cm[1] * x + cm[3] * y + cm[5]))

    pypdf.PdfReader(path).pages[0].extract_text(visitor_operand_before=before)
    print(len(points))
    for x, y in points:
        print(f"{x:.4f} {y:.4f}")


if __name__ == "__main__":
    main(sys.argv[1])
