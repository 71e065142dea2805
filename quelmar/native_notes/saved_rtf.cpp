/*
 * Follows the root's pointer to the object that holds the stream and copies its integers into
 * bytes. The stream may be decoded as packed numbers or as a list of values, and both forms pass
 * the same size and range checks.
 */
#include "quelmar/native_notes/saved_rtf.hpp"

#include "quelmar/archive/decoded_record.hpp"

namespace quelmar {
namespace {

std::optional<std::uint8_t> byte_of(std::int64_t value) {
  // Signed and unsigned storage meet here: -1 and 255 both become 0xFF, while -129 and 256 fit
  // neither.
  if (value < -128 || value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

}  // namespace

std::optional<SavedRtf> read_saved_rtf(const DecodedRecord& record) {
  if (record.objects.empty()) return std::nullopt;
  const std::vector<std::uint64_t> targets = record.field_pointer_targets(0, "m_oSavedRtfData");
  // The bounds test also turns away a pointer whose object was not decoded.
  if (targets.size() != 1 || targets.front() >= record.objects.size()) return std::nullopt;
  SavedRtf out;
  out.object = static_cast<std::size_t>(targets.front());
  const ArchiveValue* stream = record.objects[out.object].object.field("m_arrRtfStream");
  if (stream == nullptr) return std::nullopt;
  if (const auto* numbers = stream->get_if<av::Numbers>()) {
    // The size is checked before memory is reserved for it.
    if (numbers->size() > kMaxSavedRtfBytes) return std::nullopt;
    out.bytes.reserve(numbers->size());
    for (std::size_t i = 0; i < numbers->size(); ++i) {
      const ArchiveValue item = numbers->item(i);
      const auto* v = item.get_if<av::Int>();
      const auto byte = v ? byte_of(v->value) : std::nullopt;
      if (!byte) return std::nullopt;
      out.bytes.push_back(*byte);
    }
    return out;
  }
  const auto* list = stream->get_if<av::List>();
  if (list == nullptr || list->items.size() > kMaxSavedRtfBytes) return std::nullopt;
  out.bytes.reserve(list->items.size());
  for (const ArchiveValue& item : list->items) {
    const auto* v = item.get_if<av::Int>();
    const auto byte = v ? byte_of(v->value) : std::nullopt;
    if (!byte) return std::nullopt;
    out.bytes.push_back(*byte);
  }
  return out;
}

}  // namespace quelmar
