#pragma once

// What the class-table tests compare: two readings of one table, the one
// pass and the ranges, must agree class by class, down to the kept name
// of every field. And what the formats schema's scanned reading must hold
// of the whole one.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/formats_schema.hpp"

namespace quelmar::testing {

inline void expect_same_table(const ClassTable& a, const ClassTable& b) {
  EXPECT_EQ(a.classes, b.classes);
  EXPECT_EQ(a.lineage, b.lineage);
  const auto ancestries_of = [](const ClassTable& t) {
    return t.ancestries ? *t.ancestries : std::vector<std::uint16_t>{};
  };
  EXPECT_EQ(ancestries_of(a), ancestries_of(b));
  EXPECT_EQ(a.numbering().class_field_ids, b.numbering().class_field_ids);
  EXPECT_EQ(a.by_name, b.by_name);
  // The same kept strings, in the same order.
  EXPECT_EQ(a.numbering().field_names, b.numbering().field_names);
  ASSERT_EQ(a.classes.size(), b.classes.size());
  for (std::size_t c = 0; c < a.classes.size(); ++c)
    for (std::size_t f = 0; f < a.classes[c].fields.size(); ++f) {
      const FieldDef* x = &a.classes[c].fields[f];
      const FieldDef* y = &b.classes[c].fields[f];
      for (; x && y; x = x->element.get(), y = y->element.get())
        ASSERT_EQ(x->name, y->name) << a.classes[c].name << " field " << f;
    }
}

// The whole parse's classes with a tag, and the last class of each of
// their names, in the parse's order.
inline std::vector<SchemaClass> reachable_classes(const FormatsSchema& whole) {
  std::vector<SchemaClass> out;
  for (std::size_t i = 0; i < whole.classes.size(); ++i) {
    const SchemaClass& c = whole.classes[i];
    bool named_by_a_tagged_one = false, last_of_name = true;
    for (std::size_t j = 0; j < whole.classes.size(); ++j) {
      const SchemaClass& other = whole.classes[j];
      if (other.name != c.name) continue;
      named_by_a_tagged_one |= other.tag.has_value();
      if (j > i) last_of_name = false;
    }
    if (c.tag || (named_by_a_tagged_one && last_of_name)) out.push_back(c);
  }
  return out;
}

}  // namespace quelmar::testing
