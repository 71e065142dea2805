#include "quelmar/partitions/record_capture.hpp"

#include <algorithm>

#include "quelmar/base/endian.hpp"
#include "quelmar/partitions/captured_classes.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

RecordCapture::RecordCapture(const ClassTable& classes,
                             std::shared_ptr<const CaptureIdSet> element_ids, std::uint64_t budget)
    : element_ids_(std::move(element_ids)), budget_(budget) {
  captured_classes_.reserve(classes.classes.size());
  // By the names alone: a class's fields are decoded only when it is asked for.
  for (std::size_t i = 0; i < classes.classes.size(); ++i)
    captured_classes_.push_back(is_captured_class(classes.classes.name_of(i)) ? 1 : 0);
  if (!element_ids_) element_ids_ = std::make_shared<const CaptureIdSet>();
}

void RecordCapture::register_stream(std::string_view name) {
  auto it = streams_.find(name);
  if (it != streams_.end()) drop(it);
  streams_.emplace(std::string(name), Stream{});
}

bool RecordCapture::is_captured_tag(std::uint16_t tag) const {
  if (tag < kFirstClassTag) return false;
  const std::size_t index = tag - kFirstClassTag;
  return index < captured_classes_.size() && captured_classes_[index] == 1;
}

void RecordCapture::capture(std::string_view name, std::span<const std::uint8_t> records,
                            std::span<const RecordSpan> locations, unsigned id_width) {
  auto it = streams_.find(name);
  if (it == streams_.end() || it->second.complete) return;
  const std::uint64_t head = record_header_bytes(id_width, false);
  for (const RecordSpan& loc : locations) {
    if (loc.offset < head || loc.len < 2 || loc.offset > records.size() ||
        loc.len + 4 > records.size() - loc.offset) {
      continue;  // not a location of these bytes
    }
    if (!is_captured_tag(load_u16le(records.data() + loc.offset))) continue;
    if (!element_ids_->contains(static_cast<std::int64_t>(loc.id))) continue;
    const std::uint64_t begin = loc.offset - head;
    const std::uint64_t length = head + loc.len + 4;
    if (length > budget_) {
      drop(it);
      return;
    }
    budget_ -= length;
    CapturedRecords& copy = it->second.records;
    // A new piece has room for an eighth of the copy so far (at least
    // kLeastPieceBytes, and the record): the room never filled is at most
    // that of the last piece, and a large copy is some tens of pieces.
    if (copy.pieces.empty() || copy.pieces.back().capacity() - copy.pieces.back().size() < length) {
      std::vector<std::uint8_t>& piece = copy.pieces.emplace_back();
      piece.reserve(std::max<std::uint64_t>({length, kLeastPieceBytes, copy.size / 8}));
    }
    std::vector<std::uint8_t>& piece = copy.pieces.back();
    piece.insert(piece.end(), records.begin() + static_cast<std::ptrdiff_t>(begin),
                 records.begin() + static_cast<std::ptrdiff_t>(begin + length));
    copy.size += length;
  }
}

void RecordCapture::finish_stream(std::string_view name, bool completed) {
  auto it = streams_.find(name);
  if (it == streams_.end()) return;
  if (completed) {
    it->second.complete = true;
  } else {
    drop(it);
  }
}

const CapturedRecords* RecordCapture::captured(std::string_view name) const {
  auto it = streams_.find(name);
  if (it == streams_.end() || !it->second.complete) return nullptr;
  return &it->second.records;
}

void RecordCapture::drop(std::map<std::string, Stream, std::less<>>::iterator it) {
  budget_ += it->second.records.size;
  streams_.erase(it);
}

}  // namespace quelmar
