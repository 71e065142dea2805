// The roots the conversion hands a root reader are those of the records it
// hands the element visitor, in the same order, each reading as it decodes
// alone: on the run-by-run and the whole-stream path, where the geometry
// scan's element pass takes them from its own decodes, and without a
// geometry scan, where the conversion decodes them alone.

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/ifc/build_ifc_model.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {
namespace {

struct Root {
  std::int64_t id = 0;
  ArchiveValue root;  // the object; `Numbers` compare as the `List` of their items
};

// Views and view types (held by the pass, their roots decoded alone for
// the reader), family instances and types (decoded for the pass's own
// facts) and viewports (decoded for the reader alone).
std::vector<bool> wanted_classes(const ClassTable& table) {
  std::vector<bool> wanted(table.classes.size());
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const std::string& name = table.classes[i].name;
    wanted[i] = name.starts_with("DBView") || name == "FamilyInstance" || name == "FamilySymbol" ||
                name == "Viewport";
  }
  return wanted;
}

struct Taken final : RootFacts {
  explicit Taken(const Object& object) : root(object) {}
  ArchiveValue root;
};

class Collected final : public ElementRootReader {
 public:
  explicit Collected(const std::vector<bool>& wanted) : wanted_(wanted) {}
  bool wants_root(std::uint16_t tag) const override {
    if (tag < kFirstClassTag) return false;
    const std::size_t index = tag - kFirstClassTag;
    return index < wanted_.size() && wanted_[index];
  }
  std::unique_ptr<RootFacts> take_root(std::int64_t, const Object& root) const override {
    return std::make_unique<Taken>(root);
  }
  void read_root_facts(std::int64_t id, RootFacts& facts) override {
    roots.push_back({id, std::move(static_cast<Taken&>(facts).root)});
  }
  std::vector<Root> roots;

 private:
  const std::vector<bool>& wanted_;
};

struct Handed {
  std::vector<Root> to_reader, to_visitor;
};

// One conversion with both the reader and a visitor that decodes the
// wanted roots of the records it is handed, item by item.
std::optional<Handed> convert(const RvtFile& file, const ClassTable& table,
                              const std::vector<bool>& wanted, IfcConversionOptions options) {
  Handed handed;
  Collected reader(wanted);
  const OverrideLengths no_overrides;
  options.element_roots = &reader;
  options.element_visitor = [&](std::span<const std::uint8_t> run,
                                std::span<const RecordSpan> records) {
    for (const RecordSpan& span : records) {
      const auto tag = span_class_of(table, run, span);
      if (!tag || !reader.wants_root(*tag)) continue;
      const std::uint64_t end = span.clamped_end(run.size());
      std::uint64_t position = span.offset + 2;
      if (end < position) continue;
      auto root = decode_standalone_object(
          table, no_overrides, run.first(static_cast<std::size_t>(end)), position, *tag);
      if (root) handed.to_visitor.push_back({span_element_id(span), std::move(*root)});
    }
  };
  if (!build_ifc_model(file, options)) return std::nullopt;
  handed.to_reader = std::move(reader.roots);
  return handed;
}

// The same value, floats by their bits (a NaN is the NaN it was) and
// `Numbers` as the `List` of their items.
bool same_value(const ArchiveValue& a, const ArchiveValue& b) {
  const auto items = [](const ArchiveValue& v) -> std::optional<std::vector<ArchiveValue>> {
    if (const auto* list = v.get_if<av::List>()) return list->items;
    const auto* numbers = v.get_if<av::Numbers>();
    if (!numbers) return std::nullopt;
    std::vector<ArchiveValue> out;
    for (std::size_t i = 0; i < numbers->size(); ++i) out.push_back(numbers->item(i));
    return out;
  };
  if (const auto left = items(a)) {
    const auto right = items(b);
    return right && std::ranges::equal(*left, *right, same_value);
  }
  if (a.index() != b.index()) return false;
  if (const auto* x = a.get_if<av::F64>())
    return std::bit_cast<std::uint64_t>(x->value) ==
           std::bit_cast<std::uint64_t>(b.get_if<av::F64>()->value);
  if (const auto* x = a.get_if<av::F32>())
    return std::bit_cast<std::uint32_t>(x->value) ==
           std::bit_cast<std::uint32_t>(b.get_if<av::F32>()->value);
  if (const auto* x = a.get_if<av::Obj>()) {
    const auto& y = *b.get_if<av::Obj>();
    return x->tag == y.tag &&
           std::ranges::equal(x->fields, y.fields, [](const auto& f, const auto& g) {
             return f.name_text() == g.name_text() && same_value(f.value, g.value);
           });
  }
  return a == b;
}

std::string first_difference(const std::vector<Root>& got, const std::vector<Root>& expected) {
  for (std::size_t i = 0; i < std::min(got.size(), expected.size()); ++i)
    if (got[i].id != expected[i].id || !same_value(got[i].root, expected[i].root))
      return "at " + std::to_string(i) + ": " + std::to_string(got[i].id) + " for " +
             std::to_string(expected[i].id);
  if (got.size() != expected.size())
    return std::to_string(got.size()) + " roots for " + std::to_string(expected.size());
  return {};
}

TEST(ElementRootsCorpus, AreTheVisitedRecordsRootsOnEveryPath) {
  const auto paths = corpus::corpus_paths();
  if (paths.empty()) GTEST_SKIP() << "no corpus";
  std::vector<std::vector<std::string>> faults(paths.size());
  std::vector<std::size_t> counts(paths.size());
  tbb::parallel_for(std::size_t{0}, paths.size(), [&](std::size_t i) {
    auto file = RvtFile::open_path(paths[i].string());
    if (!file) return;
    const auto table = class_table(*file);
    if (!table) return;
    const std::vector<bool> wanted = wanted_classes(**table);
    IfcConversionOptions batched, whole, alone;
    whole.whole_up_to_bytes = file->limits().max_stream_bytes;
    alone.with_geometry = false;
    std::optional<std::vector<Root>> first;
    for (const auto& [what, options] :
         {std::pair{"run by run", batched}, std::pair{"whole streams", whole},
          std::pair{"without geometry", alone}}) {
      const auto handed = convert(*file, **table, wanted, options);
      if (!handed) continue;  // the conversion's own sweep reports it
      if (const std::string d = first_difference(handed->to_reader, handed->to_visitor); !d.empty())
        faults[i].push_back(std::string(what) + ": " + d);
      if (!first)
        first = handed->to_reader;
      else if (const std::string d = first_difference(handed->to_reader, *first); !d.empty())
        faults[i].push_back(std::string(what) + " against run by run: " + d);
    }
    counts[i] = first ? first->size() : 0;
  });
  std::size_t roots = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    roots += counts[i];
    for (const std::string& fault : faults[i])
      ADD_FAILURE() << paths[i].filename().string() << ": " << fault;
  }
  std::printf("%zu files, %zu roots handed over\n", paths.size(), roots);
  EXPECT_GT(roots, 0u);
}

}  // namespace
}  // namespace quelmar
