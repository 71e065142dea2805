#pragma once

// The native sheets of a document by number and name, told from the other
// drafting views by the facts every sheet record carries. The full sheet
// register (drawings, placed views, title blocks) is the sheet writers'
// reader; the census only counts and names, and is cheap enough to run on
// every element run of a walk that is made anyway (the file report, the
// model load).

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "quelmar/native_views/native_sheets.hpp"

namespace quelmar {

struct ReportedSheet {
  std::int64_t id = 0;
  std::string number;  // "m_sheetNumber"
  std::string name;    // "m_viewName"

  friend bool operator==(const ReportedSheet&, const ReportedSheet&) = default;
};

class SheetCensus final : public SheetRecordReader {
 public:
  explicit SheetCensus(const ClassTable& classes);
  const SheetClassFilter& class_filter() const override { return filter_; }
  bool read_sheet_record_quickly(const ClassTable&, std::int64_t, std::span<const std::uint8_t>,
                                 std::uint16_t) override {
    return false;
  }
  void read_native_sheet(std::int64_t id, const DecodedRecord& record) override;

  std::map<std::int64_t, ReportedSheet> sheets;  // the last version of each

 private:
  SheetClassFilter filter_;
};

}  // namespace quelmar
