#include "quelmar/writeback/commit_apply.hpp"

#include <algorithm>
#include <limits>
#include <tuple>

#include <fmt/format.h>

#include "quelmar/writeback/record_patch.hpp"

namespace quelmar::commit_detail {
namespace {

using Body = std::vector<std::uint8_t>;

std::uint64_t header_bytes(const Commit& c, const RunState& run) {
  return record_header_bytes(c.id_width, run.kind == kPlainFrameKind);
}

// Why the record cannot become `new_len` bytes long when it crosses frames.
std::optional<std::string> sliced_length_refusal(const Commit& c, const StreamState& s,
                                                 const RunState& run, const RunCounts& counts,
                                                 const RecordSpan& span, std::uint64_t new_len) {
  const std::uint64_t header = header_bytes(c, run);
  const RecordReplacement rep{span.offset - header, span.offset + span.len + 4,
                              header + new_len + 4};
  const auto [first, last] = frames_touched(run.ends, rep.start, rep.end);
  if (first == last) return std::nullopt;
  const std::vector<std::uint64_t>& bodies = counts.bodies;
  for (std::size_t k = first; k <= last; ++k)
    if (bodies[k] != s.index.frames[run.frames[k]].records_len)
      return std::string("changing the length of a record in this frame is not supported yet");
  auto ends = relayout_run(run.ends, std::span(&rep, 1));
  const std::string crossing = fmt::format(
      "record of element {} spans {} frames and its new length does not fit them: ", span.id,
      last - first + 1);
  if (!ends) return crossing + ends.error();
  const std::uint64_t last_start = (*ends)[last - 1];
  const std::uint64_t body_end = rep.start + rep.new_len - 4;
  const std::uint64_t old_end = span.offset + span.len;
  const std::uint64_t old_part = old_end > run.ends[last - 1] ? old_end - run.ends[last - 1] : 0;
  const std::uint64_t frame_bodies = bodies[last] - old_part + (body_end - last_start);
  if (frame_bodies > kSliceBodyBytes)
    return crossing + fmt::format("its last frame would hold {} body bytes", frame_bodies);
  return std::nullopt;
}

enum class Cause { Length, Delete, Insert };
struct Refusal {
  Cause cause;
  std::string text;
};

// Why the frames around the record cannot take the change, if they cannot.
std::optional<Refusal> frame_refusal(const Commit& c, const StreamState& s, const RunState& run,
                                     const RunCounts& counts, const RecordSpan& span,
                                     const RecordChange& ch) {
  const std::uint64_t new_len = ch.new_body ? ch.new_body->size() : span.len;
  if (!ch.deleted && ch.inserts.empty() && new_len == span.len) return std::nullopt;
  const std::uint64_t start = span.offset - header_bytes(c, run);
  const auto [first, last] = frames_touched(run.ends, start, span.offset + span.len + 4);
  const Cause cause = ch.deleted            ? Cause::Delete
                      : !ch.inserts.empty() ? Cause::Insert
                                            : Cause::Length;
  for (std::size_t k = first; k <= last; ++k)
    if (!counts.words[k])
      return Refusal{cause, "changing the length of a record in this frame is not supported yet"};
  if (ch.deleted) {
    if (first != last)
      return Refusal{cause, "deleting a record sliced over frames is not supported yet"};
    if (counts.records[first] <= 1) return Refusal{cause, "the only record of its frame"};
    return std::nullopt;
  }
  if (!ch.inserts.empty() && (first != last || counts.slice(last)))
    return Refusal{Cause::Insert,
                   "writing new records after a record sliced over frames is not supported yet"};
  if (new_len != span.len)
    if (auto r = sliced_length_refusal(c, s, run, counts, span, new_len))
      return Refusal{Cause::Length, *r};
  return std::nullopt;
}

bool too_large(std::uint64_t len) { return len > std::numeric_limits<std::uint32_t>::max() / 2; }

// The counts of each run a check asks about, made on first use and kept
// for every attempt (the runs do not change while edits run).
class RunCountsCache {
 public:
  explicit RunCountsCache(const Commit& c) : c_(c) {}

  const RunCounts& of(std::size_t stream, std::size_t run) {
    auto [it, added] = counts_.try_emplace({stream, run});
    if (added) it->second = run_counts(c_, c_.streams[stream], c_.streams[stream].runs[run]);
    return it->second;
  }

 private:
  const Commit& c_;
  std::map<std::pair<std::size_t, std::size_t>, RunCounts> counts_;
};

struct Attempt {
  Commit& c;
  RunCountsCache& counts;
  bool failed = false;

  void reject(const std::string& label, std::string reason) {
    c.reject(label, std::move(reason));
    failed = true;
  }

  // Runs `edits` (indexes into c.edits) on the record; on failure finds the
  // labels that fail on their own and rejects them (all of them when none
  // fails alone).
  std::optional<Body> run_in_place(const RunState& run, const RecordSpan& span,
                                   const std::vector<std::size_t>& edits) {
    std::vector<const RecordEdit*> refs;
    for (std::size_t e : edits) refs.push_back(&c.edits[e]);
    auto body = apply_object_edits_to_record(*c.table, run.joined, span, refs, c.root_edits);
    if (body) return std::move(*body);
    std::vector<std::string> labels;
    for (const RecordEdit* e : refs)
      if (std::find(labels.begin(), labels.end(), e->label) == labels.end())
        labels.push_back(e->label);
    bool attributed = false;
    for (const std::string& label : labels) {
      std::vector<const RecordEdit*> alone;
      for (const RecordEdit* e : refs)
        if (e->label == label) alone.push_back(e);
      if (alone.size() == refs.size()) break;
      auto one = apply_object_edits_to_record(*c.table, run.joined, span, alone, c.root_edits);
      if (!one) {
        reject(label, one.error());
        attributed = true;
      }
    }
    if (!attributed)
      for (const std::string& label : labels) reject(label, body.error());
    return std::nullopt;
  }

  // The other copies the commit writes with the chosen record (see
  // `Commit::copies`) take its change: a copy of the chosen record's bytes
  // its new body, one that differs only the commit's own clean-up of
  // references to what a delete removes, run on that copy. Each copy's
  // frames must take its change. False when labels were refused.
  bool change_copies(const Key& key, std::span<const std::uint8_t> stored,
                     const std::vector<std::size_t>& in_place, RecordChange& ch) {
    const auto copies = c.copies.find(key);
    if (copies == c.copies.end() || (!ch.deleted && !ch.new_body)) return true;
    const auto refuse = [&](const std::string& text) {
      for (std::size_t e : in_place)
        if (!ch.deleted || c.edits[e].deletes_record) reject(c.edits[e].label, text);
      return false;
    };
    const bool own_edits = std::all_of(in_place.begin(), in_place.end(),
                                       [&](std::size_t e) { return e >= c.input_edits; });
    if (ch.new_body) {
      for (const Target& copy : copies->second) {
        const StreamState& s = c.streams[copy.stream];
        const RunState& run = s.runs[copy.run];
        const auto body =
            std::span<const std::uint8_t>(run.joined).subspan(copy.span.offset, copy.span.len);
        if (std::equal(body.begin(), body.end(), stored.begin(), stored.end())) {
          ch.copy_bodies.push_back(*ch.new_body);
          continue;
        }
        if (!own_edits)
          return refuse(fmt::format("the copy of element {} in {} differs from the current one",
                                    key.first, s.name));
        auto again = run_in_place(run, copy.span, in_place);
        if (!again) return false;
        ch.copy_bodies.push_back(std::move(*again));
      }
    }
    for (std::size_t i = 0; i < copies->second.size(); ++i) {
      const Target& copy = copies->second[i];
      const StreamState& s = c.streams[copy.stream];
      if (auto refusal = frame_refusal(c, s, s.runs[copy.run], counts.of(copy.stream, copy.run),
                                       copy.span, copy_change(ch, i)))
        return refuse(fmt::format("{} (its copy in {})", refusal->text, s.name));
    }
    return true;
  }

  void process(const Key& key, const Target& t) {
    std::vector<std::size_t> inserts;
    std::vector<std::size_t> in_place;
    for (std::size_t e : c.groups.at(key)) {
      if (c.is_rejected(c.edits[e].label)) continue;
      (c.edits[e].new_record_id ? inserts : in_place).push_back(e);
    }
    std::stable_sort(in_place.begin(), in_place.end(), [&](std::size_t a, std::size_t b) {
      return application_order(c.edits[a].record_kind) < application_order(c.edits[b].record_kind);
    });
    if (inserts.empty() && in_place.empty()) return;
    const RunState& run = c.streams[t.stream].runs[t.run];
    const auto stored =
        std::span<const std::uint8_t>(run.joined).subspan(t.span.offset, t.span.len);
    RecordChange ch;
    for (std::size_t e : inserts) {
      const RecordEdit& edit = c.edits[e];
      if (auto a = c.authored->find({*edit.new_record_id, key.second}); a != c.authored->end()) {
        ch.inserts.emplace_back(*edit.new_record_id, a->second);
        continue;
      }
      auto body = apply_object_edits_to_record(*c.table, run.joined, t.span, {&edit}, c.root_edits);
      if (!body) {
        reject(edit.label, body.error());
        continue;
      }
      ch.inserts.emplace_back(*edit.new_record_id, std::move(*body));
    }
    if (!in_place.empty()) {
      std::optional<Body> body;
      if (auto a = c.authored->find(key); a != c.authored->end())
        body = a->second;
      else
        body = run_in_place(run, t.span, in_place);
      if (!body) return;  // labels rejected
      const auto deleting = std::find_if(in_place.begin(), in_place.end(),
                                         [&](std::size_t e) { return c.edits[e].deletes_record; });
      if (deleting != in_place.end()) {
        ch.deleted = true;
        // A change of another label to a record that goes would be lost:
        // that label did not happen.
        for (std::size_t e : in_place) {
          const RecordEdit& edit = c.edits[e];
          if (e >= c.input_edits || edit.deletes_record || edit.label == c.edits[*deleting].label)
            continue;
          reject(edit.label, fmt::format("the record of element {} is deleted by \"{}\"", key.first,
                                         c.edits[*deleting].label));
        }
      } else if (!std::equal(body->begin(), body->end(), stored.begin(), stored.end())) {
        ch.new_body = std::move(*body);
      }
    }
    for (const auto& [id, body] : ch.inserts)
      if (too_large(body.size())) {
        for (std::size_t e : inserts) reject(c.edits[e].label, "record body too large");
        return;
      }
    if (ch.new_body && too_large(ch.new_body->size())) {
      for (std::size_t e : in_place) reject(c.edits[e].label, "record body too large");
      return;
    }
    if (auto refusal =
            frame_refusal(c, c.streams[t.stream], run, counts.of(t.stream, t.run), t.span, ch)) {
      for (std::size_t e : refusal->cause == Cause::Insert ? inserts : in_place) {
        const RecordEdit& edit = c.edits[e];
        if (refusal->cause == Cause::Delete && !edit.deletes_record) continue;
        reject(edit.label, refusal->text);
      }
      return;
    }
    if (!change_copies(key, stored, in_place, ch)) return;
    if (ch.deleted || ch.new_body || !ch.inserts.empty()) c.changes[key] = std::move(ch);
  }
};

}  // namespace

int application_order(std::uint8_t record_kind) {
  switch (record_kind) {
    case 3:
    case 4: return 0;
    case 1: return 1;
    case 2: return 2;
    default: return 3;
  }
}

namespace {

// The older copies located for a delete that has since been refused (or
// for a record that depends on it) are left as they are: an edit of the
// element that goes on writes its current copy only, as it would without
// the delete. Copies of the same bytes, and those of an element a delete
// still takes, stay.
void drop_copies_nothing_writes(Commit& c) {
  for (auto it = c.copies.begin(); it != c.copies.end();) {
    const Key& key = it->first;
    const auto group = c.groups.find(key);
    const bool own_edit =
        group != c.groups.end() &&
        std::any_of(group->second.begin(), group->second.end(), [&](std::size_t e) {
          return e >= c.input_edits && !c.is_rejected(c.edits[e].label);
        });
    it = own_edit || writes_every_copy(c, key) ? std::next(it) : c.copies.erase(it);
  }
}

}  // namespace

void apply_edits(Commit& c) {
  // Each record's place in the order, worked out once: a comparison that
  // looked it up again would cost a search of the commit's maps each time.
  using Place = std::tuple<int, std::size_t, std::size_t, std::uint64_t>;
  std::vector<std::pair<Place, Key>> places;
  places.reserve(c.located.size());
  for (const auto& [key, target] : c.located) {
    int best = 4;
    for (std::size_t e : c.groups.at(key))
      best = std::min(best, application_order(c.edits[e].record_kind));
    places.emplace_back(Place(best, target.stream, target.run, target.span.offset), key);
  }
  std::stable_sort(places.begin(), places.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Key> order;
  order.reserve(places.size());
  for (const auto& [place, key] : places) order.push_back(key);
  RunCountsCache counts(c);
  for (;;) {
    drop_copies_nothing_writes(c);
    c.changes.clear();
    Attempt attempt{c, counts};
    for (const Key& key : order) attempt.process(key, c.located.at(key));
    if (!attempt.failed) return;
  }
}

}  // namespace quelmar::commit_detail
