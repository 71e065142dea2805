#pragma once

// The script of the join graph's Python node, for Dynamo's CPython3 engine
// in Autodesk Revit 2023: it takes the join manifest from IN[0], checks the
// open project against it, restores exactly the joins it lists inside one
// transaction group, verifies that nothing else changed (rolling all back
// otherwise) and answers in OUT: {"ok": true, "repaired_ends": [[id, end]],
// "repaired_crossings": [[id, id]]} or {"ok": false, "error": text}.

#include <string_view>

namespace dorvek {

std::string_view wall_join_script_text();

}  // namespace dorvek
