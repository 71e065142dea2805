// Text note RTF from a file: the general reader and the simple layout never
// crash, every text they give is valid UTF-8, and a simple stream's decoded
// text built again with its prefix splits and decodes to the same text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "quelmar/base/utf8_check.hpp"
#include "quelmar/native_notes/rtf_text.hpp"
#include "quelmar/native_notes/simple_rtf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> rtf(data, size);
  if (const auto text = quelmar::rtf_to_plain_text(rtf); text && !quelmar::is_valid_utf8(*text))
    std::abort();
  const auto split = quelmar::split_simple_rtf(rtf);
  if (!split) return 0;
  const auto body = quelmar::decode_simple_rtf_body(split->prefix, split->body);
  if (!body) return 0;
  if (!quelmar::is_valid_utf8(*body)) std::abort();
  const auto built = quelmar::build_simple_rtf(split->prefix, *body);
  if (!built) std::abort();
  const auto again = quelmar::split_simple_rtf(*built);
  if (!again || !std::equal(again->prefix.begin(), again->prefix.end(), split->prefix.begin(),
                            split->prefix.end()))
    std::abort();
  if (quelmar::decode_simple_rtf_body(again->prefix, again->body) != body) std::abort();
  return 0;
}
