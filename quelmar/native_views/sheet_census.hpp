#pragma once

// The native sheets of a document by number and name, told from the other
// drafting views by the facts every sheet record carries, with what each
// carries (placed views, family instances and title blocks, schedules).
// Only the roots of the few classes that make those links are decoded, so
// the census is cheap enough to run on every element run of a walk that is
// made anyway (the file report, the model load).

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quelmar/native_views/native_sheets.hpp"
#include "quelmar/native_views/sheet_layout.hpp"
#include "quelmar/visitors/element_root_reader.hpp"

namespace quelmar {

struct ReportedSheet {
  std::int64_t id = 0;
  std::string number;  // "m_sheetNumber"
  std::string name;    // "m_viewName"
  std::string drawn_by;
  std::int64_t drawing = -1;
  std::int64_t sheet_viewport = -1;
  std::optional<std::int64_t> collection;  // "m_sheetCollectionId" when it names one

  friend bool operator==(const ReportedSheet&, const ReportedSheet&) = default;
};

// Read through the sheet visitor, or handed the roots by a walk that decodes
// them anyway (the model open's element pass): it reads only roots.
class SheetCensus final : public SheetRecordReader, public ElementRootReader {
 public:
  explicit SheetCensus(const ClassTable& classes);
  const SheetClassFilter& class_filter() const override { return filter_; }
  bool read_sheet_record_quickly(const ClassTable&, std::int64_t, std::span<const std::uint8_t>,
                                 std::uint16_t) override {
    return false;
  }
  void read_native_sheet(std::int64_t id, const Object& root) override;
  bool wants_root(std::uint16_t tag) const override { return filter_.wants(tag); }
  std::unique_ptr<RootFacts> take_root(std::int64_t id, const Object& root) const override;
  void read_root_facts(std::int64_t id, RootFacts& facts) override;

  std::map<std::int64_t, ReportedSheet> sheets;  // the last version of each

  // What the sheet carries, from the records the scan met; asked once the
  // scan is over, since the linked records come in any order.
  SheetLayout layout_of(const ReportedSheet& sheet) const;

 private:
  SheetClassFilter filter_;
  // What the roots of each class tag give.
  struct TagKind {
    SheetLinkFacts::RootKind link = SheetLinkFacts::RootKind::None;
    bool drafting = false;  // a drafting view's, which may be a sheet
  };
  std::vector<TagKind> kinds_;
  SheetLinkFacts links_;
};

}  // namespace quelmar
