#pragma once

// Writing the clashes of one test, with their reviews, as a Navisworks
// clash-test XML document that Navisworks opens and our import reads back.
//
// UTF-8 without a byte-order mark, LF line ends, space indents; lengths in
// metres with exactly four decimals. Rows are grouped by their group text
// (first-seen order), a blank group written without a `clashgroup`. The
// test type is the first row's kind; an Inside clash goes out as
// "hard_conservative", which Navisworks understands and which reads back
// as Hard: the review bundle is the form that keeps the kind exactly.

#include <span>
#include <string>
#include <string_view>

#include "src/clash_review/clash_key.hpp"

namespace dorvek {

struct Model;

struct ClashExportRow {
  std::string_view name;
  std::string_view group;
  quelmar::ClashHit hit;
};

std::string export_navisworks_clash_xml(const Model& model, std::string_view test_name,
                                        double tolerance_mm, std::span<const ClashExportRow> rows,
                                        const ClashReviewMap& reviews);

// & < > " ' as entities, in that order.
std::string xml_escape(std::string_view text);

}  // namespace dorvek
