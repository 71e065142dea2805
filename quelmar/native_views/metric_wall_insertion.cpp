#include "quelmar/native_views/metric_wall_insertion.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/id_renewal.hpp"
#include "quelmar/writeback/record_patch.hpp"

namespace quelmar {

namespace {

constexpr std::uint32_t kRelease = 2026;
constexpr std::string_view kLabel = "insert metric wall";
// The streams that hold the schema and the system definitions: a project
// whose are not the template's byte for byte reads the prototype's records
// otherwise.
constexpr std::array<std::string_view, 3> kComparedStreams = {
    "Formats/Latest", "Global/ContentDocuments", "Global/PartitionTable"};
constexpr std::array<std::uint32_t, 3> kFrameKinds = {kPlainFrameKind, kElementFrameKind,
                                                      kGraphicsFrameKind};

ReadLimits insertion_limits() {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  return ReadLimits{2048 * kMiB, 256 * kMiB, 256 * kMiB};
}

RvtError refusal(std::string text) { return RvtError::malformed(std::move(text)); }

RvtResult<std::unordered_set<std::int64_t>> listed_ids(const RvtFile& file) {
  auto table = read_element_table(file);
  if (!table) return fail(table.error());
  return std::unordered_set<std::int64_t>(table->ids.begin(), table->ids.end());
}

RvtResult<bool> is_release(const RvtFile& file) {
  auto info = basic_file_info(file);
  if (!info) return fail(info.error());
  return info->version == kRelease;
}

// Step by step as the template's descendant: the same schema and system
// definitions, and every element of the template but the prototype wall.
RvtResult<void> check_descent(const RvtFile& project, const RvtFile& metric_template,
                              const std::unordered_set<std::int64_t>& project_ids,
                              const std::unordered_set<std::int64_t>& template_ids,
                              std::int64_t geometry_id) {
  for (const std::string_view name : kComparedStreams) {
    auto ours = project.read_stream_payload(name, project.limits().max_stream_bytes);
    if (!ours) return fail(ours.error());
    auto theirs =
        metric_template.read_stream_payload(name, metric_template.limits().max_stream_bytes);
    if (!theirs) return fail(theirs.error());
    if (*ours != *theirs)
      return fail(refusal("Набор схем или системных определений проекта отличается от прототипа."));
  }
  for (const std::int64_t id : template_ids)
    if (id != geometry_id && !project_ids.contains(id))
      return fail(refusal("В проекте отсутствуют исходные определения метрического шаблона."));
  return {};
}

RvtResult<void> check_definitions(const ClassTable& classes,
                                  const PrototypeCalibration& calibration,
                                  const PrototypeRecords& prototype,
                                  const PrototypeRecords& project) {
  for (const SharedDefinition& definition : calibration.shared) {
    const auto ours = prototype.shared_by_id.find(definition.id);
    if (ours == prototype.shared_by_id.end())
      return fail(refusal("Неполный набор зависимостей прототипа."));
    const auto theirs = project.shared_by_id.find(definition.id);
    if (theirs == project.shared_by_id.end())
      return fail(refusal("Отсутствует зависимость в целевом проекте."));
    if (ours->second == theirs->second) continue;
    if (definition.id == calibration.level_id &&
        record_matches_after_rename(classes, calibration.level_id, ours->second, theirs->second))
      continue;
    return fail(refusal(fmt::format("Несовместимое исходное определение {}.", definition.id)));
  }
  return {};
}

// The element the new records are written after: the first of the project's
// elements with records of all three kinds (ids 0 and 1 are no model's).
std::optional<std::int64_t> insertion_anchor(const PrototypeRecords& project) {
  constexpr std::uint8_t kAllKinds = 7;
  for (const auto& [id, kinds] : project.kinds_by_id)
    if (id >= 2 && kinds == kAllKinds) return id;
  return std::nullopt;
}

}  // namespace

RvtResult<MetricWallInsertion> insert_metric_wall(std::span<const std::uint8_t> project_bytes,
                                                  std::span<const std::uint8_t> template_bytes,
                                                  const PrototypeCalibration& calibration) {
  const SharedBytes project_shared(std::vector(project_bytes.begin(), project_bytes.end()));
  const SharedBytes template_shared(std::vector(template_bytes.begin(), template_bytes.end()));
  auto project = RvtFile::open_shared(project_shared, insertion_limits());
  if (!project) return fail(project.error());
  auto metric_template = RvtFile::open_shared(template_shared, insertion_limits());
  if (!metric_template) return fail(metric_template.error());
  for (const RvtFile* file : {&*project, &*metric_template}) {
    auto release = is_release(*file);
    if (!release) return fail(release.error());
    if (!*release) return fail(refusal("Поддерживается метрический прототип версии Revit 2026."));
  }
  auto project_ids = listed_ids(*project);
  if (!project_ids) return fail(project_ids.error());
  auto template_ids = listed_ids(*metric_template);
  if (!template_ids) return fail(template_ids.error());
  if (auto descent = check_descent(*project, *metric_template, *project_ids, *template_ids,
                                   calibration.geometry_id);
      !descent)
    return fail(descent.error());
  // A template without a sample wall has nothing to give: said as such
  // rather than as a prototype of unknown geometry.
  if (std::none_of(calibration.geometry_checksums.begin(), calibration.geometry_checksums.end(),
                   [](const auto& sum) { return sum.has_value(); }))
    return fail(refusal("В метрическом шаблоне нет стены-образца."));

  auto classes = class_table(*project);
  if (!classes) return fail(classes.error());
  auto prototype =
      collect_prototype_records(*metric_template, *template_ids, nullptr, true, calibration);
  if (!prototype) return fail(prototype.error());
  auto records =
      collect_prototype_records(*project, *project_ids, classes->get(), false, calibration);
  if (!records) return fail(records.error());
  if (auto definitions = check_definitions(**classes, calibration, *prototype, *records);
      !definitions)
    return fail(definitions.error());
  const std::optional<std::int64_t> anchor = insertion_anchor(*records);
  if (!anchor) return fail(refusal("Не найдена группа записей для вставки."));
  auto next = next_free_element_id(*project);
  if (!next) return fail(next.error());
  const std::int64_t wall = *next;

  std::vector<RecordEdit> edits;
  AuthoredBodies bodies;
  const std::int64_t source = calibration.geometry_id;
  for (std::size_t slot = 0; slot < kFrameKinds.size(); ++slot) {
    const std::uint32_t kind = kFrameKinds[slot];
    const auto body = prototype->geometry_by_kind.find(kind);
    if (body == prototype->geometry_by_kind.end())
      return fail(refusal("Неполные записи прототипа стены."));
    RecordEdit edit;
    edit.new_record_id = static_cast<std::uint64_t>(wall);
    edit.label = std::string(kLabel);
    edit.element_id = static_cast<std::uint64_t>(*anchor);
    edit.record_kind = static_cast<std::uint8_t>(slot);
    edit.edit_fn = [source, wall](const ClassTable& table, DecodedRecord& record) {
      return renew_ids_in_copied_objects(table, record.objects, source, wall);
    };
    std::vector<std::uint8_t> prepared = body->second;
    if (wall != source) {
      const RecordSpan whole{static_cast<std::uint64_t>(source), 0, body->second.size(), 0};
      auto renewed = apply_object_edits_to_record(**classes, body->second, whole, {&edit});
      if (!renewed) return fail(refusal(std::move(renewed.error())));
      prepared = std::move(*renewed);
    }
    bodies.emplace(std::pair{static_cast<std::uint64_t>(wall), kind}, std::move(prepared));
    edits.push_back(std::move(edit));
  }
  auto report = apply_record_edits_with_ids(std::vector(project_bytes.begin(), project_bytes.end()),
                                            std::move(edits), bodies);
  if (!report) return fail(report.error());
  if (!report->rejected.empty()) {
    std::vector<std::string> pairs;
    for (const auto& [what, why] : report->rejected)
      pairs.push_back(fmt::format("({:?}, {:?})", what, why));
    return fail(refusal(fmt::format("[{}]", fmt::join(pairs, ", "))));
  }

  const SharedBytes written(std::move(report->bytes));
  {
    auto file = RvtFile::open_shared(written, insertion_limits());
    if (!file) return fail(file.error());
    auto after = listed_ids(*file);
    if (!after) return fail(after.error());
    std::unordered_set<std::int64_t> expected = *project_ids;
    if (project_ids->contains(wall) || !expected.insert(wall).second || *after != expected)
      return fail(refusal("Состав таблицы элементов после вставки не подтверждён."));
  }
  auto out = written.copy();
  if (!out) return fail(out.error());
  return MetricWallInsertion{std::move(*out), wall};
}

}  // namespace quelmar
