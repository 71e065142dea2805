/*
 * Defines the copy, move and destruction of the element and sheet records, all defaulted and so
 * memberwise: a field added to either record is carried along without a change here.
 */
#include "src/model/model_records.hpp"

namespace dorvek {

Element::Element(const Element& other) = default;
Element::Element(Element&& other) noexcept = default;
Element& Element::operator=(const Element& other) = default;
Element& Element::operator=(Element&& other) noexcept = default;
Element::~Element() = default;

NativeSheet::NativeSheet(const NativeSheet& other) = default;
NativeSheet::NativeSheet(NativeSheet&& other) noexcept = default;
NativeSheet& NativeSheet::operator=(const NativeSheet& other) = default;
NativeSheet& NativeSheet::operator=(NativeSheet&& other) noexcept = default;
NativeSheet::~NativeSheet() = default;

}  // namespace dorvek
