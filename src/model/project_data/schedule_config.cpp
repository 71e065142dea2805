/*
 * Builds the settings a category schedule starts with, turns a column into its translated header,
 * and reads and writes one column as JSON. Both directions of the codec go through a single name
 * table indexed by the column kind, so the enumerator values, the table and the content mask have
 * to change together. Headers take their area and volume labels from the units passed in.
 */
#include "src/model/project_data/schedule_config.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "quelmar/base/check.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/project_data/project_data_codecs.hpp"

namespace dorvek {

namespace {
// Entries stand in enumerator order: the writer indexes by kind and the reader casts the found
// index back to a kind. Swapping two names would make stored columns load as a different kind.
constexpr std::array<std::string_view, 11> kFieldNames = {
    "Family", "Type",     "Level",        "Mark",      "Comments", "LengthM",
    "AreaM2", "VolumeM3", "PhaseCreated", "ElementId", "Param"};
// One bit per variant index, set where the variant carries content. `Param` has value 10, so the
// mask is 1 << 10 = 1024.
constexpr std::uint64_t kContentMask = std::uint64_t{1}
                                       << static_cast<unsigned>(ScheduleFieldKind::Param);
}  // namespace

ScheduleConfig default_schedule_config() {
  ScheduleConfig config;
  for (auto kind : {ScheduleFieldKind::Family, ScheduleFieldKind::Type, ScheduleFieldKind::Level,
                    ScheduleFieldKind::Mark, ScheduleFieldKind::LengthM, ScheduleFieldKind::AreaM2,
                    ScheduleFieldKind::VolumeM3}) {
    // The id and title matter to `Param` columns alone, so these stay at zero and empty.
    config.fields.push_back({kind, 0, {}});
  }
  config.itemize_every_instance = false;
  config.sort_col = 0;
  config.sort_desc = false;
  config.show_totals = true;
  return config;
}

// The labels are copied in the language current at the call; a later language switch leaves an
// existing ScheduleUnits as it was.
ScheduleUnits ScheduleUnits::defaults() {
  return {std::string(tr("м²")), std::string(tr("м³")), 2};
}

std::string schedule_field_header(const ScheduleField& field, const ScheduleUnits& units) {
  switch (field.kind) {
    case ScheduleFieldKind::Family: return std::string(tr("Семейство"));
    case ScheduleFieldKind::Type: return std::string(tr("Тип"));
    case ScheduleFieldKind::Level: return std::string(tr("Уровень"));
    case ScheduleFieldKind::Mark: return std::string(tr("Марка"));
    case ScheduleFieldKind::Comments: return std::string(tr("Комментарии"));
    case ScheduleFieldKind::LengthM: return std::string(tr("Длина, м"));
    // The label is inserted as given: with a volume unit of "дм³" the Russian volume header is
    // "Объем, дм³". Length has no such placeholder and is headed in metres.
    case ScheduleFieldKind::AreaM2: return tr_format("Площадь, {0}", units.area_unit);
    case ScheduleFieldKind::VolumeM3: return tr_format("Объем, {0}", units.volume_unit);
    case ScheduleFieldKind::PhaseCreated: return std::string(tr("Стадия"));
    case ScheduleFieldKind::ElementId: return std::string(tr("Код"));
    case ScheduleFieldKind::Param: return field.title;
  }
  QUELMAR_CHECK(false, "schedule column outside its kinds");
  return {};
}

}  // namespace dorvek

namespace dorvek::json {

bool Codec<ScheduleField>::read(JsonReader& r, ScheduleField& out) {
  std::size_t index = 0;
  std::pair<std::int64_t, std::string> content;
  // `content` starts as {0, ""} and is filled by the callback alone, so a column without content
  // ends with a zero id and an empty title.
  const bool ok = read_enum_value(
      r, kFieldNames, kContentMask, "tuple variant", index, [&](std::size_t, JsonReader& reader) {
        return Codec<std::pair<std::int64_t, std::string>>::read(reader, content);
      });
  // `out` is assigned after the whole value has been read, so a failed read leaves it untouched.
  if (!ok) return false;
  out.kind = static_cast<ScheduleFieldKind>(index);
  out.param_id = content.first;
  out.title = std::move(content.second);
  return true;
}

void Codec<ScheduleField>::write(JsonWriter& w, const ScheduleField& v) {
  const auto index = static_cast<std::size_t>(v.kind);
  QUELMAR_CHECK(index < kFieldNames.size(), "schedule column outside its name table");
  if (v.kind != ScheduleFieldKind::Param) {
    w.string(kFieldNames[index]);
    return;
  }
  w.begin_object();
  w.key(kFieldNames[index]);
  w.begin_array();
  w.integer(v.param_id);
  w.string(v.title);
  w.end_array();
  w.end_object();
}

}  // namespace dorvek::json
