#pragma once

// An element's parameters as the element information reads them, told
// against those of the element the thread read before while they are the
// same: the copies of one element follow one another, and a copy's list was
// made value by value (its texts copied) only to be dropped for the earlier
// one's, which is shared instead. Sameness is the lists' sharing's
// (`ParamItem::same`): same ids in the same order, each value of the same
// kind with the same bits or text bytes.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "quelmar/access/param_value.hpp"
#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/field_values.hpp"

namespace quelmar {

// What a stored value gives as a parameter's value (an integer, a number,
// a text or an element id; none for any other value), told before it is
// made: its text is the stored one's, not a copy.
class StoredParamValue {
 public:
  static std::optional<StoredParamValue> of(const ArchiveValue& value) {
    if (const auto* i = value.get_if<av::Int>()) return integer(i->value);
    if (const auto* f = value.get_if<av::F32>()) return number(static_cast<double>(f->value));
    if (const auto* d = value.get_if<av::F64>()) return number(d->value);
    if (const auto* s = value.get_if<av::Str>()) return text(s->value);
    if (value.is<av::Obj>())
      if (const auto id = element_id_of_value(value)) return element_id(*id);
    return std::nullopt;
  }
  // The values the information gives of the record's fields besides the
  // value sets'; a text is viewed, not copied, and must outlive this.
  static StoredParamValue integer(std::int64_t value) { return {kInt, value}; }
  static StoredParamValue element_id(std::int64_t value) { return {kId, value}; }
  static StoredParamValue number(double value) { return StoredParamValue(value); }
  static StoredParamValue text(std::string_view value) { return StoredParamValue(value); }

  ParamValue made() const {
    switch (kind_) {
      case kDouble: return ParamValue{ParamValue::Double{real_}};
      case kInt: return ParamValue{ParamValue::Int{number_}};
      case kText: return ParamValue{ParamValue::Text{std::string(text_)}};
      default: return ParamValue{ParamValue::Id{number_}};
    }
  }

  // Whether `value` is the one this makes, bit for bit.
  bool makes(const ParamValue& value) const {
    if (value.value.index() != kind_) return false;
    switch (kind_) {
      case kDouble:
        return std::bit_cast<std::uint64_t>(std::get<ParamValue::Double>(value.value).value) ==
               std::bit_cast<std::uint64_t>(real_);
      case kInt: return std::get<ParamValue::Int>(value.value).value == number_;
      case kText: return std::get<ParamValue::Text>(value.value).value == text_;
      default: return std::get<ParamValue::Id>(value.value).value == number_;
    }
  }

 private:
  // The places of the kinds in `ParamValue`'s variant.
  enum Kind : std::size_t { kDouble, kInt, kText, kId };
  static_assert(
      std::is_same_v<std::variant_alternative_t<kDouble, decltype(ParamValue::value)>,
                     ParamValue::Double> &&
      std::is_same_v<std::variant_alternative_t<kInt, decltype(ParamValue::value)>,
                     ParamValue::Int> &&
      std::is_same_v<std::variant_alternative_t<kText, decltype(ParamValue::value)>,
                     ParamValue::Text> &&
      std::is_same_v<std::variant_alternative_t<kId, decltype(ParamValue::value)>, ParamValue::Id>);

  StoredParamValue(Kind kind, std::int64_t number) : kind_(kind), number_(number) {}
  explicit StoredParamValue(double real) : kind_(kDouble), real_(real) {}
  explicit StoredParamValue(std::string_view text) : kind_(kText), text_(text) {}

  Kind kind_;
  std::int64_t number_ = 0;
  double real_ = 0;
  std::string_view text_;
};

// The parameters read so far, into `list` (empty at the start). While each
// is the same as the one at its place in `like` (the list of the element
// read before; none where there is none) it is counted only; the first that
// differs makes the list, the earlier ones copied from `like`.
class ParamsReadAlike {
 public:
  using Params = std::vector<std::pair<std::int64_t, ParamValue>>;

  ParamsReadAlike(Params& list, const Params* like)
      : list_(list), like_(like), made_(like == nullptr) {}

  // Room for `most` parameters in the list, once it is made.
  void reserve(std::size_t most) {
    most_ = most;
    if (made_) list_.reserve(most);
  }
  // Inline, the making apart: most parameters of most elements are told
  // alike in a few loads, and the registers the making needs were saved and
  // restored around every one of them.
  void add(std::int64_t id, const StoredParamValue& value) {
    if (!made_ && matched_ < like_->size()) {
      const auto& earlier = (*like_)[matched_];
      if (earlier.first == id && value.makes(earlier.second)) {
        ++matched_;
        return;
      }
    }
    add_made(id, value);
  }

  // Counts the `count` parameters of `like` from `start` as read alike,
  // where none so far has differed and `start` were read: for a reader that
  // knows its next ones are those. False, with none counted, otherwise.
  bool take_alike(std::size_t start, std::size_t count) {
    if (made_ || matched_ != start || count > like_->size() - matched_) return false;
    matched_ += count;
    return true;
  }
  // How many parameters were read so far.
  std::size_t size() const { return made_ ? list_.size() : matched_; }
  // Hands `take` the id of every parameter so far, in order.
  template <class Take>
  void each_id(Take take) const {
    for (std::size_t i = 0; i < matched_; ++i) take((*like_)[i].first);
    for (const auto& entry : list_) take(entry.first);
  }
  // The list, made now if it was not: for a reader that changes it in place.
  Params& made() {
    make();
    return list_;
  }
  // Every parameter of `like`, and no other.
  bool all_alike() const { return !made_ && matched_ == like_->size(); }
  bool empty() const { return matched_ == 0 && list_.empty(); }

 private:
  // The parameter that differs from `like`'s at its place, or follows one
  // that did: the list is made, the earlier ones copied.
  [[gnu::noinline]] void add_made(std::int64_t id, const StoredParamValue& value) {
    make();
    list_.emplace_back(id, value.made());
  }
  void make() {
    if (made_) return;
    made_ = true;
    list_.reserve(most_);
    list_.insert(list_.end(), like_->begin(),
                 like_->begin() + static_cast<std::ptrdiff_t>(matched_));
  }

  Params& list_;
  const Params* like_;
  bool made_;
  std::size_t matched_ = 0;
  std::size_t most_ = 0;
};

}  // namespace quelmar
