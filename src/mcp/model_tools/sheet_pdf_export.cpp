/*
 * Takes a sheet export call from its JSON arguments to a PDF on disk in two steps that the caller
 * runs in order. The reader turns the JSON into a filled SheetPdfArguments or the first refusal;
 * the runner has the pages published into memory, passes the bytes to the guarded write and builds
 * the answer. Both take the model as const, and a failure before the write leaves the destination
 * untouched.
 */
#include "src/mcp/model_tools/sheet_pdf_export.hpp"

#include <cstdint>
#include <utility>

#include "src/files/outside_path.hpp"
#include "src/i18n/tr.hpp"
#include "src/mcp/model_tools/guarded_output.hpp"

namespace dorvek::mcp {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

bool extension_is_pdf(const std::filesystem::path& path) {
  // A file named just ".pdf" has an empty extension to std::filesystem, so it is refused as well.
  const std::string extension = path.extension().string();
  if (extension.size() != 4) return false;  // the dot and three letters
  for (std::size_t i = 0; i < 3; ++i) {
    const char c = extension[i + 1];
    // ASCII capitals are folded by hand, so the result does not depend on the locale: 'P' - 'A' +
    // 'a' gives 'p'.
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != "pdf"[i]) return false;
  }
  return true;
}

std::expected<SheetPdfArguments, std::string> read_sheet_pdf_arguments(const Model& model,
                                                                       const JsonValue& arguments) {
  const JsonValue* ids = arguments.find("sheet_ids");
  if (!ids || !ids->as_array())
    return std::unexpected(std::string("Supply sheet_ids in print order."));
  SheetPdfArguments out;
  for (const JsonValue& id : *ids->as_array()) {
    // An ID held as unsigned is taken only up to INT64_MAX, so 2^63 is refused instead of turning
    // negative in the cast. Repeated IDs are kept, in their places.
    if (const auto signed_id = id.as_i64()) {
      out.sheet_ids.push_back(*signed_id);
    } else if (id.as_u64() && *id.as_u64() <= static_cast<std::uint64_t>(INT64_MAX)) {
      out.sheet_ids.push_back(static_cast<ElementId>(*id.as_u64()));
    } else {
      return std::unexpected(std::string("Every sheet ID must be an integer."));
    }
  }
  const JsonValue* output = arguments.find("output_path");
  if (!output || !output->as_string()) return std::unexpected(std::string("Specify output_path."));
  if (auto refused = outside_path_refusal(*output->as_string()))
    return std::unexpected(std::move(*refused));
  if (!extension_is_pdf(*output->as_string()))
    return std::unexpected(std::string("Choose a PDF destination with the .pdf extension."));
  if (auto refused = export_destination_refusal(model, *output->as_string()))
    return std::unexpected(std::move(*refused));
  // A missing, false or non-boolean allow_partial reads as false; none of them is refused.
  const JsonValue* partial = arguments.find("allow_partial");
  out.allow_partial = partial && partial->as_bool() && *partial->as_bool();
  out.output_path = *output->as_string();
  return out;
}

ToolOutcome run_sheet_pdf_export(const Model& model, const SheetPdfArguments& arguments,
                                 std::uint64_t revision, const SheetPdfLimits& limits,
                                 const native_sheet::PlanLinework& plan_linework) {
  // A null cancel or an absent deadline never expires the call; reaching the deadline exactly
  // does.
  const auto expired = [&] {
    return (limits.cancel && limits.cancel->load()) ||
           (limits.deadline && std::chrono::steady_clock::now() >= *limits.deadline);
  };
  if (expired()) return tool_failure(std::string(tr("Экспорт отменён.")));
  native_sheet::SheetSetRequest request;
  request.sheet_ids = arguments.sheet_ids;
  request.allow_partial = arguments.allow_partial;
  request.cancel = limits.cancel;
  request.deadline = limits.deadline;
  request.plan_linework = plan_linework;
  auto published = native_sheet::publish_sheet_set_pdf(model, request);
  if (!published) return tool_failure(std::move(published.error()));
  // Publishing may outlast the limits, so they are checked again before the destination is
  // touched. This is the last check: a cancel that arrives during the write does not stop it.
  if (expired()) return tool_failure(std::string("Sheet export expired or was cancelled."));
  if (auto written = write_guarded_output(model, arguments.output_path, published->bytes,
                                          /*native_save=*/false);
      !written)
    return tool_failure(std::move(written.error()));
  JsonArray ids, warnings;
  for (const ElementId id : arguments.sheet_ids)
    ids.push_back(JsonValue(static_cast<std::int64_t>(id)));
  for (std::string& warning : published->warnings)
    warnings.push_back(JsonValue(std::move(warning)));
  JsonObject out;
  out.insert("bytes", JsonValue(static_cast<std::uint64_t>(published->bytes.size())));
  // The caller's number, echoed back as given and not compared with the model here.
  out.insert("model_revision", JsonValue(revision));
  out.insert("output_path", JsonValue(arguments.output_path));
  out.insert("pages", JsonValue(static_cast<std::uint64_t>(arguments.sheet_ids.size())));
  out.insert("sheet_ids", JsonValue(std::move(ids)));
  out.insert("warnings", JsonValue(std::move(warnings)));
  return JsonValue(std::move(out));
}

}  // namespace dorvek::mcp
