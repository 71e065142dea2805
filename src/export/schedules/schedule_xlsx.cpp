/*
 * Turns a schedule table into the bytes of an Excel workbook by letting libxlsxwriter build it in
 * a temporary file and reading that file back. The table is checked against the sheet's limits,
 * then the header, the data rows and the totals go through one writer, which keeps the first error
 * and skips the writes after it. Rows must be written from top to bottom, because in
 * constant-memory mode the library flushes a row once a later one is begun. The file is read after
 * the workbook is closed, since closing is what packs it.
 */
#include "src/export/schedules/schedule_xlsx.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include <unistd.h>
#include <xlsxwriter.h>

#include "src/export/schedules/schedule_csv.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {
namespace {

constexpr std::size_t kMaxCellCharacters = 32767;

struct WorkbookCloser {
  void operator()(lxw_workbook* workbook) const {
    if (workbook) workbook_close(workbook);
  }
};

// A file of our own in the temporary folder, removed when done: the library
// writes its package to a path, and we hand bytes back.
struct TemporaryFile {
  std::filesystem::path path;
  ~TemporaryFile() {
    if (!path.empty()) std::filesystem::remove(path);
  }
};

// The whole text has to be one number: "12.50" gives 12.5, while "12,5" stops at the comma and
// stays text. from_chars also accepts "inf" and "nan", hence the separate finiteness check.
std::optional<double> finite_number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "Лист" is 8 bytes but 4
// characters.
std::size_t utf8_characters(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

class SheetWriter {
 public:
  SheetWriter(lxw_worksheet* sheet, lxw_format* bold) : sheet_(sheet), bold_(bold) {}

  void text(std::uint32_t row, std::uint32_t col, std::string_view value, bool bold) {
    if (!error_.empty()) return;
    // An empty bold cell still goes to the library, which stores it as a blank cell with the
    // format; a plain one is skipped.
    if (value.empty() && !bold) return;
    if (utf8_characters(value) > kMaxCellCharacters) {
      error_ = tr_format("В ячейке {0} больше {1} знаков: Excel столько не хранит.",
                         cell_name(row, col), kMaxCellCharacters);
      return;
    }
    // Also keeps zero bytes, which would end the library's C string, out.
    buffer_ = schedule_file_text(value);
    check(worksheet_write_string(sheet_, row, static_cast<lxw_col_t>(col), buffer_.c_str(),
                                 bold ? bold_ : nullptr));
  }

  void number(std::uint32_t row, std::uint32_t col, double value, bool bold) {
    if (!error_.empty()) return;
    check(worksheet_write_number(sheet_, row, static_cast<lxw_col_t>(col), value,
                                 bold ? bold_ : nullptr));
  }

  const std::string& error() const { return error_; }

 private:
  static std::string cell_name(std::uint32_t row, std::uint32_t col) {
    // Room for the longest name on a sheet, "XFD1048576", and its ending zero. Row and column
    // count from zero, so (0, 2) gives "C1".
    char name[16] = {};
    lxw_rowcol_to_cell(name, row, static_cast<lxw_col_t>(col));
    return name;
  }

  void check(lxw_error result) {
    if (result != LXW_NO_ERROR) error_ = lxw_strerror(result);
  }

  lxw_worksheet* sheet_;
  lxw_format* bold_;
  std::string buffer_;
  std::string error_;
};

std::expected<std::vector<std::uint8_t>, std::string> failed(std::string why) {
  return std::unexpected(tr_format("Книга Excel не записана: {0}", why));
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> write_schedule_xlsx(
    const ScheduleTable& table) {
  const std::size_t n = table.columns.size();
  // The 2 is for the header and totals rows, the 1 for the count column. Past this check, the
  // narrowing casts of row and column numbers below lose nothing.
  if (table.rows.size() + 2 > LXW_ROW_MAX || n + 1 > LXW_COL_MAX)
    return failed(
        tr_format("в ведомости {0} строк и {1} столбцов, на листе Excel помещается "
                  "{2} строк и {3} столбцов.",
                  table.rows.size() + 2, n + 1, LXW_ROW_MAX, LXW_COL_MAX));

  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) return failed(ec.message());
  std::string pattern = (folder / "dorvek-schedule-XXXXXX").string();
  // mkstemp creates the file and writes the unique name over the X's in `pattern`. The library
  // opens the file by path, so the descriptor is not needed.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return failed(std::error_code(errno, std::generic_category()).message());
  ::close(fd);
  // Declared before the workbook so that it is destroyed after it: on an early return the workbook
  // is closed first, then its file is removed.
  TemporaryFile file{pattern};

  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(
      workbook_new_opt(file.path.c_str(), &options));
  if (!workbook) return failed(std::string(tr("не удалось создать временный файл книги.")));
  lxw_worksheet* sheet =
      workbook_add_worksheet(workbook.get(), std::string(tr("Ведомость")).c_str());
  // The library refuses sheet names that are too long or hold forbidden characters, which a
  // translation may do; a null name gets its default one.
  if (!sheet) sheet = workbook_add_worksheet(workbook.get(), nullptr);
  lxw_format* bold = workbook_add_format(workbook.get());
  if (!sheet || !bold) return failed(std::string(tr("не удалось создать временный файл книги.")));
  format_set_bold(bold);
  // With no table columns the count column alone gets width 24. With 5, columns 0 and 1 get 24 and
  // columns 2 to 5 get 15, the last being the count.
  worksheet_set_column(sheet, 0, static_cast<lxw_col_t>(std::min<std::size_t>(n, 1)), 24, nullptr);
  if (n >= 2) worksheet_set_column(sheet, 2, static_cast<lxw_col_t>(n), 15, nullptr);

  SheetWriter out(sheet, bold);
  const auto count_col = static_cast<std::uint32_t>(n);
  for (std::size_t c = 0; c < n; ++c)
    out.text(0, static_cast<std::uint32_t>(c), schedule_field_header(table.columns[c], table.units),
             true);
  out.text(0, count_col, tr("Количество"), true);

  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    const ScheduleRow& row = table.rows[i];
    const auto r = static_cast<std::uint32_t>(i + 1);
    for (std::size_t c = 0; c < n; ++c) {
      // A row shorter than the column list is filled up with empty cells.
      const std::string_view cell = c < row.cells.size() ? row.cells[c] : std::string_view();
      const std::optional<double> value =
          is_quantity_field(table.columns[c].kind) ? finite_number(cell) : std::nullopt;
      if (value)
        out.number(r, static_cast<std::uint32_t>(c), *value, false);
      else
        out.text(r, static_cast<std::uint32_t>(c), cell, false);
    }
    out.number(r, count_col, static_cast<double>(row.count), false);
  }

  const auto totals = static_cast<std::uint32_t>(table.rows.size() + 1);
  for (std::size_t c = 0; c < n; ++c) {
    const std::string total = schedule_total_text(table, c);
    const std::optional<double> value =
        is_quantity_field(table.columns[c].kind) ? finite_number(total) : std::nullopt;
    if (value)
      out.number(totals, static_cast<std::uint32_t>(c), *value, true);
    else
      out.text(totals, static_cast<std::uint32_t>(c), total, true);
  }
  out.number(totals, count_col, static_cast<double>(table.total_count), true);
  if (!out.error().empty()) return failed(out.error());

  // Released first, so that the deleter does not close a workbook that this call has already
  // freed.
  const lxw_error closed = workbook_close(workbook.release());
  if (closed != LXW_NO_ERROR) return failed(lxw_strerror(closed));
  std::ifstream in(file.path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  // A failed open leaves no bytes and sets failbit without eofbit; it becomes an error here
  // instead of an empty workbook.
  if (!in.good() && !in.eof())
    return failed(std::string(tr("не удалось создать временный файл книги.")));
  return bytes;
}

}  // namespace dorvek
