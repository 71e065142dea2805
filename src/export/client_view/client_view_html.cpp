/*
 * Builds one HTML text by cutting the page at its data marker and putting two script elements
 * there, the scene as escaped JSON and the binary block as base64. The overload that takes a page
 * does the work; the other passes it the carried page. The marker is looked up before the scene is
 * serialised, so a page without one is refused early. Failure comes back as a message, never as a
 * partly filled page.
 */
#include "src/export/client_view/client_view_html.hpp"

#include <openssl/evp.h>

#include "src/export/client_view/client_view_template.hpp"
#include "src/i18n/tr.hpp"
#include "src/json/writer.hpp"

namespace dorvek {
namespace {

constexpr std::string_view kMarker = "<!--DORVEK_DATA-->";
constexpr std::string_view kDataOpen = R"(<script type="application/json" id="review-data">)";
constexpr std::string_view kBinOpen =
    R"(</script><script type="application/octet-stream" id="review-bin">)";
constexpr std::string_view kClose = "</script>";

void append_escaped_json(std::string& out, std::string_view json) {
  for (const char c : json) {
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += c;
    }
  }
}

// Standard base64 with padding, a kibibyte of input at a time.
void append_base64(std::string& out, std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kBlock = 1023;  // whole triples: no padding inside the text
  // A full block gives 4 * 341 = 1364 characters; the extra byte takes the terminating zero that
  // EVP_EncodeBlock writes but leaves out of its returned length.
  unsigned char encoded[4 * kBlock / 3 + 1];
  for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
    const std::size_t n = std::min(kBlock, bytes.size() - at);
    const int written = EVP_EncodeBlock(encoded, bytes.data() + at, static_cast<int>(n));
    out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
  }
}

}  // namespace

std::expected<std::string, std::string> build_client_view_html(std::string_view page,
                                                               const json::JsonValue& scene,
                                                               std::span<const std::uint8_t> bin) {
  const std::size_t marker = page.find(kMarker);
  if (marker == std::string_view::npos) {
    return std::unexpected(std::string(tr("В шаблоне отсутствует секция данных")));
  }
  std::string json;
  json::JsonWriter writer(json, json::JsonLayout::Compact);
  writer.value(scene);
  if (auto done = writer.finish(); !done) return std::unexpected(done.error().message);

  std::string escaped;
  escaped.reserve(json.size());
  append_escaped_json(escaped, json);

  std::string out;
  // The exact final length, so the appends below need no reallocation. Base64 takes four
  // characters per started triple: 4 bytes give 4 * (6 / 3) = 8.
  out.reserve(page.size() - kMarker.size() + kDataOpen.size() + escaped.size() + kBinOpen.size() +
              4 * ((bin.size() + 2) / 3) + kClose.size());
  out.append(page.substr(0, marker));
  out.append(kDataOpen);
  out.append(escaped);
  out.append(kBinOpen);
  append_base64(out, bin);
  out.append(kClose);
  out.append(page.substr(marker + kMarker.size()));
  return out;
}

std::expected<std::string, std::string> build_client_view_html(const json::JsonValue& scene,
                                                               std::span<const std::uint8_t> bin) {
  return build_client_view_html(client_view_template(), scene, bin);
}

}  // namespace dorvek
