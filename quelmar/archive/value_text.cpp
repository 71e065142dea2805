/*
 * Renders decoded values, objects, fields and errors as text by appending to one string. Two
 * `append` overloads call each other, one for a value and one for an object, and pass down a depth
 * that bounds the recursion. The public functions start that depth at 0; the error form needs no
 * recursion.
 */
#include "quelmar/archive/value_text.hpp"

#include <fmt/format.h>

namespace quelmar {

namespace {

// Embedded objects nest a handful of levels in real records; the text form
// stops far below anything that could exhaust the stack.
constexpr int kMaxDepth = 64;

// Declared ahead because the object overload below calls it for field values, while its own
// definition calls back into that overload.
void append(std::string& out, const ArchiveValue& value, int depth);

void append(std::string& out, const Object& object, int depth) {
  // An embedded object costs two levels, one for the value and one for the object. Starting from a
  // value, objects sit at depths 1, 3, 5 and so on: the 32nd, at 63, is written out and the 33rd,
  // at 65, is cut.
  if (depth > kMaxDepth) {
    out += "Object { .. }";
    return;
  }
  fmt::format_to(std::back_inserter(out), "Object {{ tag: {}, fields: [", object.tag);
  for (std::size_t i = 0; i < object.fields.size(); ++i) {
    if (i) out += ", ";
    fmt::format_to(std::back_inserter(out), "({:?}, ", object.fields[i].name_text());
    append(out, object.fields[i].value, depth + 1);
    out += ")";
  }
  out += "] }";
}

void append(std::string& out, const ArchiveValue& value, int depth) {
  // The iterator only refers to `out` and appends at its end, so writes through it and direct `+=`
  // can be mixed freely.
  auto it = std::back_inserter(out);
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, av::Bool>) fmt::format_to(it, "Bool({})", v.value);
        else if constexpr (std::is_same_v<T, av::Int>) fmt::format_to(it, "Int({})", v.value);
        else if constexpr (std::is_same_v<T, av::F32>) fmt::format_to(it, "F32({})", v.value);
        else if constexpr (std::is_same_v<T, av::F64>) fmt::format_to(it, "F64({})", v.value);
        else if constexpr (std::is_same_v<T, av::Str>) fmt::format_to(it, "Str({:?})", v.value);
        else if constexpr (std::is_same_v<T, av::Ptr>)
          fmt::format_to(it, "Ptr {{ index: {}, tag: {} }}", v.index, v.tag);
        else if constexpr (std::is_same_v<T, av::Ref>) fmt::format_to(it, "Ref({})", v.index);
        else if constexpr (std::is_same_v<T, av::Null>) out += "Null";
        else if constexpr (std::is_same_v<T, av::List>) {
          // Leaves only the visitor; enclosing calls still add their closing brackets, so cut text
          // stays balanced.
          if (depth > kMaxDepth) {
            out += "List([..])";
            return;
          }
          out += "List([";
          for (std::size_t i = 0; i < v.items.size(); ++i) {
            if (i) out += ", ";
            append(out, v.items[i], depth + 1);
          }
          out += "])";
        } else if constexpr (std::is_same_v<T, av::Numbers>) {
          // Written as the list it stands for.
          out += "List([";
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out += ", ";
            append(out, v.item(i), depth + 1);
          }
          out += "])";
        } else {
          // Takes whatever alternative no branch above names.
          out += "Obj(";
          append(out, v, depth + 1);
          out += ")";
        }
      },
      value.variant());
}

}  // namespace

std::string to_debug_text(const ArchiveValue& value) {
  std::string out;
  append(out, value, 0);
  return out;
}

std::string to_debug_text(const Object& object) {
  std::string out;
  append(out, object, 0);
  return out;
}

// Same pair form as inside an object, but the value starts again at depth 0.
std::string to_debug_text(const ObjectField& field) {
  std::string out = fmt::format("({:?}, ", field.name_text());
  append(out, field.value, 0);
  return out + ")";
}

std::string to_debug_text(const DecodeError& error) {
  return fmt::format("DecodeError {{ at: {}, msg: {:?} }}", error.at, error.msg);
}

}  // namespace quelmar
