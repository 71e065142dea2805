// ExcelJS reads each workbook named and prints one JSON line a file on
// stdout: the path, the first sheet's name, its rows as lists of cell values
// (numbers as numbers, texts as texts, empty cells as null), which rows are
// bold and the column widths, for the schedule tests to compare with the
// schedule's CSV. A file ExcelJS cannot read gives {"path", "error"}.
//
//   node read_xlsx.mjs <file.xlsx>...

import ExcelJS from "exceljs";

for (const path of process.argv.slice(2)) {
  try {
    const workbook = new ExcelJS.Workbook();
    await workbook.xlsx.readFile(path);
    const sheet = workbook.worksheets[0];
    const rows = [];
    const bold = [];
    for (let r = 1; r <= sheet.rowCount; ++r) {
      const row = sheet.getRow(r);
      const values = [];
      let anyBold = false;
      for (let c = 1; c <= sheet.columnCount; ++c) {
        const cell = row.getCell(c);
        let value = cell.value;
        if (value !== null && typeof value === "object" && "richText" in value)
          value = value.richText.map((t) => t.text).join("");
        values.push(value === undefined ? null : value);
        if (cell.font && cell.font.bold) anyBold = true;
      }
      rows.push(values);
      bold.push(anyBold);
    }
    const widths = [];
    for (let c = 1; c <= sheet.columnCount; ++c) widths.push(sheet.getColumn(c).width ?? null);
    console.log(JSON.stringify({ path, sheet: sheet.name, rows, bold, widths }));
  } catch (error) {
    console.log(JSON.stringify({ path, error: String(error) }));
  }
}
