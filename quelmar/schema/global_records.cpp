#include "quelmar/schema/global_records.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "quelmar/container/compression.hpp"
#include "quelmar/container/member_pieces.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

bool is_id_type(const std::optional<SchemaType>& type) {
  return type && (std::holds_alternative<SchemaElementRef>(*type) ||
                  std::holds_alternative<SchemaClassRef>(*type));
}

std::uint64_t count_values(const WalkerValue& v) {
  std::uint64_t n = 1;
  if (const auto* list = std::get_if<WalkerList>(&v.value)) {
    for (const WalkerValue& item : list->items) n += count_values(item);
  }
  return n;
}

}  // namespace

std::optional<std::size_t> find_id_field(const SchemaClass& c) {
  for (const char* name : {"m_id", "m_id64", "m_handle", "m_elementId"}) {
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
      if (c.fields[i].name == name && is_id_type(c.fields[i].type)) return i;
    }
  }
  for (std::size_t i = 0; i < c.fields.size(); ++i) {
    if (c.fields[i].type && std::holds_alternative<SchemaElementRef>(*c.fields[i].type)) return i;
  }
  return std::nullopt;
}

namespace {

using ClassesByName = std::unordered_map<std::string, const SchemaClass*>;

// Takes decoded candidates, highest score first, into the scan's records:
// one record per element id (per offset where there is none), and no more
// values than a scan keeps. False once that limit stops the scan.
class RecordTaker {
 public:
  explicit RecordTaker(GlobalScan& scan) : scan_(scan) {}

  bool take(SchemaRecord decoded, const SchemaClass& c, std::int64_t score) {
    for (const auto& [name, value] : decoded.fields) values_ += count_values(value);
    if (values_ > kMaxGlobalScanValues) {
      if (scan_.diagnostics.empty())
        scan_.diagnostics.push_back(
            fmt::format("walker-max-decoded-values: walker record decode stopped at {} values",
                        kMaxGlobalScanValues));
      return false;
    }
    GlobalRecord record;
    record.class_name = std::move(decoded.class_name);
    record.offset = decoded.start;
    record.end_offset = decoded.end;
    record.score = score;
    if (const auto index = find_id_field(c); index && *index < decoded.fields.size()) {
      if (const auto* id = std::get_if<WalkerId>(&decoded.fields[*index].second.value)) {
        const auto word = static_cast<std::uint32_t>(id->value >> 32);
        if (word != 0) record.element_id = word;
      }
    }
    record.fields = std::move(decoded.fields);
    if (record.element_id) {
      if (!taken_ids_.insert(*record.element_id).second) return true;
    } else if (!offsets_without_id_.insert(record.offset).second) {
      return true;
    }
    scan_.records.push_back(std::move(record));
    return true;
  }

 private:
  GlobalScan& scan_;
  std::unordered_set<std::uint32_t> taken_ids_;
  std::unordered_set<std::uint64_t> offsets_without_id_;
  std::uint64_t values_ = 0;
};

void note_walk_limit(const WalkResult& walk, GlobalScan& scan) {
  if (walk.stopped_by != WalkLimit::None) {
    scan.diagnostics.push_back(
        fmt::format("{}: {}", walk_limit_code(walk.stopped_by), walk_limit_text(walk.stopped_by)));
  }
}

// The stream's member inflated a piece at a time for the walk.
class GlobalPieces final : public WalkPieces {
 public:
  explicit GlobalPieces(MemberPieces& member) : member_(member) {}
  bool append_next(UninitBytes& out) override {
    // Pieces of this size held the walk to a tenth of the stream inflated
    // whole on the small projects; each call of the inflater copies up to
    // 32 KB of what it gave into its window, a cost halved from pieces
    // of half this size.
    constexpr std::size_t kPieceBytes = 131072;
    if (step_ != MemberPieces::Step::More) return false;
    const std::size_t before = out.size();
    step_ = member_.append_next(out, kPieceBytes);
    return out.size() > before;
  }
  // Whether the member ends cleanly, read to its end past what the walk
  // asked for.
  bool ended_cleanly() {
    UninitBytes rest;
    while (append_next(rest)) rest.clear();
    return step_ == MemberPieces::Step::End;
  }

 private:
  MemberPieces& member_;
  MemberPieces::Step step_ = MemberPieces::Step::More;
};

// The candidates decoded as the walk in pieces finds them, while their
// bytes are held, in the order found; the values they hold together are
// counted as they come.
struct DecodedAsFound {
  const ClassesByName& by_name;
  GlobalScoreRange scores;
  struct Decoded {
    SchemaRecord record;
    const SchemaClass* c = nullptr;
    std::int64_t score = 0;
  };
  std::vector<Decoded> decoded;
  std::uint64_t values = 0;
  bool over_values = false;

  static bool seen(void* context, const FoundCandidate& found) {
    return static_cast<DecodedAsFound*>(context)->decode(found);
  }

  bool decode(const FoundCandidate& found) {
    const WalkCandidate& candidate = found.candidate;
    if (over_values || candidate.score > scores.max || by_name.empty()) return true;
    const auto named = by_name.find(candidate.class_name);
    if (named == by_name.end()) return true;
    const SchemaClass& c = *named->second;
    std::optional<SchemaRecord> record = decode_found_candidate(found, c);
    if (!record) return false;
    for (const auto& [name, value] : record->fields) values += count_values(value);
    // The scan keeps values in the order of the scores, known only once the
    // walk is over: past the limit, the scan over the stream whole decides.
    if (values > kMaxGlobalScanValues) {
      over_values = true;
      decoded.clear();
      return true;
    }
    decoded.push_back({std::move(*record), &c, candidate.score});
    return true;
  }
};

}  // namespace

// Held beside the class table and the element table near the start of the
// open, the room adds to its peak: the projects whose member inflates to
// twice their file (the newer empty ones among them) then passed four times
// the file, where those at up to one and a half (a small project with a
// few edits) stay below three. A room past a
// few MiB is mostly pages the open has not touched before, whose first
// touch (some 0.7 ms a MB) costs more than libdeflate saves over zlib (some
// 0.3 ms a MB): a large project's member is walked as it inflates.
std::uint64_t whole_global_budget(std::uint64_t file_bytes) {
  constexpr std::uint64_t kMostWholeRoom = std::uint64_t{4} << 20;
  return std::min(kMostWholeRoom, file_bytes / 2 * 3);
}

namespace {

// The scan over the stream inflated a piece at a time, or nothing where the
// scan over the stream inflated whole must answer: a member that does not
// end cleanly (that scan's error, or what it keeps of data that runs out),
// or candidates over the values a scan keeps.
std::optional<GlobalScan> scan_in_pieces(std::span<const std::uint8_t> stored,
                                         const FormatsSchema& schema, const ClassesByName& by_name,
                                         const WalkerLimits& limits, GlobalScoreRange scores) {
  const auto member = MemberPieces::open(stored, default_member_cap_bytes);
  if (!member) return std::nullopt;
  GlobalPieces pieces(*member);
  DecodedAsFound decode{by_name, scores, {}, 0, false};
  const WalkResult walk = walk_schema_candidates_in_pieces(schema, pieces, scores.min, limits,
                                                           &DecodedAsFound::seen, &decode);
  if (!pieces.ended_cleanly() || decode.over_values) return std::nullopt;
  GlobalScan scan;
  note_walk_limit(walk, scan);
  std::stable_sort(decode.decoded.begin(), decode.decoded.end(),
                   [](const auto& a, const auto& b) { return a.score > b.score; });
  RecordTaker taker(scan);
  for (auto& d : decode.decoded)
    if (!taker.take(std::move(d.record), *d.c, d.score)) break;
  return scan;
}

}  // namespace

GlobalScan walk_global_objects(const RvtFile& file, const WalkerLimits& limits,
                               GlobalScoreRange scores) {
  GlobalScan scan;
  auto fail_with = [&](std::string_view what, const RvtError& error) {
    scan.diagnostics.push_back(fmt::format("{}: {}", what, error.display()));
    return std::move(scan);
  };

  // The formats schema comes from the inflate the class table is read
  // from; the scan runs beside the walk over the partitions, so what it
  // holds adds to the open's peak. Only its classes a candidate can be of
  // are read.
  const auto shared_schema = scanned_formats_schema(file);
  if (!shared_schema) {
    const RvtErrorKind kind = shared_schema.error().kind();
    const bool inflating =
        kind == RvtErrorKind::DecompressionFailed || kind == RvtErrorKind::DecompressionLimit;
    return fail_with(
        inflating ? "Unable to inflate Formats/Latest" : "Unable to read Formats/Latest",
        shared_schema.error());
  }
  const FormatsSchema& schema = **shared_schema;
  const auto by_name = index_schema_classes(schema.classes);

  auto global = file.read_stream_payload("Global/Latest", file.limits().max_stream_bytes);
  if (!global) return fail_with("Unable to read Global/Latest", global.error());
  const std::uint64_t room_per_byte = member_room_per_byte("Global/Latest");
  InflatedRoom whole;
  std::vector<std::uint8_t> streamed;
  std::span<const std::uint8_t> data;
  // A member whose room is small beside the file is inflated whole, in one
  // call at libdeflate's speed (zlib streaming it was a twenty-fifth of a
  // small project's open). Any other is walked as it inflates: held
  // inflated whole (some sixteen times its stored size) it was the peak of
  // a small project's open, beside the class table.
  if (auto in_room = inflate_first_gzip_member_within(*global, room_per_byte,
                                                      whole_global_budget(file.bytes().size()))) {
    std::vector<std::uint8_t>().swap(*global);
    whole = std::move(*in_room);
    data = whole.bytes();
  } else {
    if (auto in_pieces = scan_in_pieces(*global, schema, by_name, limits, scores))
      return std::move(*in_pieces);
    auto inflated_global = inflate_first_gzip_member(*global, room_per_byte);
    // The stream as stored goes at once.
    std::vector<std::uint8_t>().swap(*global);
    if (!inflated_global)
      return fail_with("Unable to inflate Global/Latest", inflated_global.error());
    streamed = std::move(inflated_global->bytes);
    data = streamed;
  }

  const WalkResult walk = walk_schema_candidates(schema, data, scores.min, limits);
  note_walk_limit(walk, scan);
  RecordTaker taker(scan);
  for (const WalkCandidate& candidate : walk.candidates) {
    if (candidate.score > scores.max || by_name.empty()) continue;
    const auto found = by_name.find(candidate.class_name);
    if (found == by_name.end()) continue;
    const SchemaClass& c = *found->second;
    if (!taker.take(decode_schema_record(data, candidate.offset, c, limits), c, candidate.score))
      break;
  }
  return scan;
}

}  // namespace quelmar
