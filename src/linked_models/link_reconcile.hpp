#pragma once

// A fresh reading of a linked file against the link's stored record: a new
// revision when the bytes changed, what happened to each element since the
// last revision, and each element's identity number.
//
// An identity number names one physical element across revisions. An
// element id alone proves nothing (an unrelated file numbers its elements
// the same way), so an element keeps its number only when the two readings
// share their document history and its class, its birth (original id and
// creation date) and its IFC GUID agree; otherwise it is "ambiguous" and is
// numbered anew, as added elements are. Numbers are never handed out twice.

#include <expected>
#include <filesystem>
#include <string>

#include "src/linked_models/registry_record.hpp"

namespace dorvek::links {

// The record after reading `path` into `snapshot` (its content hash,
// lineage and element signatures). Pure: `record` is only read. Fails with
// "Link identity counter exhausted" or "Link revision counter exhausted";
// the caller then keeps the old record whole.
std::expected<Record, std::string> reconcile_link_record(const Record& record,
                                                         const std::filesystem::path& path,
                                                         const Summary& snapshot);

// Whether two paths name the same components: "/" and "\" both separate,
// repeated separators, a trailing one and "." components do not count,
// letter case does. Nothing on disk is looked at.
bool same_path_components(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace dorvek::links
