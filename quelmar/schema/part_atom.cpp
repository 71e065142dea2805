/*
 * Parses an Atom-style XML document into a PartAtom by letting expat's callbacks work on one
 * ParseState. Start tags choose the field that is current, character data gathers in a buffer, and
 * tags, comments, processing instructions and CDATA openings flush that buffer into the current
 * field. A later text for the same field replaces an earlier one. The state also keeps a view of
 * the input, so that a tag's raw text can be found from the parser's byte position.
 */
#include "quelmar/schema/part_atom.hpp"

#include <climits>
#include <memory>
#include <string_view>

#include <expat.h>
#include <fmt/format.h>

#include "quelmar/schema/text_decoding.hpp"

namespace quelmar {
namespace {

// This is the Unicode White_Space set: the no-break space U+00A0 belongs to it, the zero width
// space U+200B does not.
bool is_unicode_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// Trims Unicode white space from both ends of valid UTF-8.
std::string_view trim_unicode(std::string_view text) {
  // The lead byte gives the sequence length, and each continuation byte adds six bits: C2 A0
  // becomes (0x02 << 6) | 0x20 = 0xA0. The index must be on a lead byte, or the length and the
  // value would be meaningless.
  auto decode_at = [&](std::size_t i, std::size_t& length) {
    const auto b = static_cast<unsigned char>(text[i]);
    length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    std::uint32_t cp = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return cp;
  };
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length = 1;
    if (!is_unicode_space(decode_at(begin, length))) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Continuation bytes look like 10xxxxxx, so stepping back over them reaches the lead byte of
    // the last character.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t length = 1;
    if (!is_unicode_space(decode_at(start, length))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_classification(std::string_view term) {
  bool dot = false;
  for (const char c : term) {
    if (c == '.') {
      dot = true;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dot;
}

enum class Field { None, Title, Id, Updated, Term, Label };

// The value of the first attribute named exactly "scheme" in a start tag as
// written (the reader has checked the tag, so it is well-formed). Entity
// references stay as they are.
std::optional<std::string> raw_scheme_attribute(std::string_view tag) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::size_t i = 1;  // past "<"
  while (i < tag.size() && !is_space(tag[i]) && tag[i] != '>' && tag[i] != '/') ++i;
  for (;;) {
    while (i < tag.size() && is_space(tag[i])) ++i;
    if (i >= tag.size() || tag[i] == '>' || tag[i] == '/') return std::nullopt;
    const std::size_t name_start = i;
    while (i < tag.size() && tag[i] != '=' && !is_space(tag[i])) ++i;
    const std::string_view name = tag.substr(name_start, i - name_start);
    while (i < tag.size() && (is_space(tag[i]) || tag[i] == '=')) ++i;
    if (i >= tag.size()) return std::nullopt;
    const char quote = tag[i];
    if (quote != '"' && quote != '\'') return std::nullopt;
    // The value runs to the same quote character that opened it, so the other kind of quote, or a
    // '>', may stand inside.
    const std::size_t value_start = ++i;
    while (i < tag.size() && tag[i] != quote) ++i;
    if (i >= tag.size()) return std::nullopt;
    if (name == "scheme") return std::string(tag.substr(value_start, i - value_start));
    // Steps past the closing quote, so the next round begins at the following attribute or at the
    // end of the tag.
    ++i;
  }
}

struct ParseState {
  XML_Parser parser = nullptr;
  std::string_view input;
  PartAtom atom;
  // Decides where the next flushed text goes. A start tag with an unknown name leaves it as it is,
  // so text in a child such as b inside title still counts as title text.
  Field field = Field::None;
  // Holds a value only between the start and end tags of a taxonomy; meanwhile term texts go here
  // instead of to the category.
  std::optional<PartAtomTaxonomy> taxonomy;
  std::optional<std::string> category_term;
  std::optional<std::string> category_scheme;
  // The text between two tags, gathered from the chunks expat hands over.
  std::string text;
  bool text_failed = false;  // an entity in it could not be resolved
  bool in_cdata = false;
  // A self-closing tag: the pull reading skips it as a whole, end included.
  bool skip_next_end = false;
  bool saw_element = false;

  // Ends the current run of text. Blank runs are not passed on, so they cannot overwrite a value,
  // and the failure flag is reset here because it applies to one run only.
  void flush_text() {
    if (!text_failed) {
      const std::string_view trimmed = trim_unicode(text);
      if (!trimmed.empty()) take_text(std::string(trimmed));
    }
    text.clear();
    text_failed = false;
  }

  void take_text(std::string value) {
    switch (field) {
      case Field::Title: atom.title = std::move(value); break;
      case Field::Id: atom.id = std::move(value); break;
      case Field::Updated: atom.updated = std::move(value); break;
      case Field::Term:
        if (taxonomy) {
          taxonomy->term = std::move(value);
        } else {
          category_term = std::move(value);
        }
        break;
      case Field::Label:
        if (taxonomy) taxonomy->label = std::move(value);
        break;
      case Field::None: break;
    }
  }

  // Returns the raw bytes of the event being handled, so it is meant to be called from within a
  // callback. The parser's index counts from the start of the document, which matches the input
  // view because the whole buffer is parsed. An unusable position or length gives an empty view.
  std::string_view current_markup() const {
    const XML_Index at = XML_GetCurrentByteIndex(parser);
    const int count = XML_GetCurrentByteCount(parser);
    if (at < 0 || count <= 0 || static_cast<std::size_t>(at) + count > input.size()) return {};
    return input.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(count));
  }

  void start(const char* name) {
    // The text before this tag belongs to the field that is still current, so it must be flushed
    // before the field changes.
    flush_text();
    saw_element = true;
    const std::string_view markup = current_markup();
    // A self-closing tag has '/' just before its final '>'. Expat still reports an end for it, and
    // without the skip flag that end would clear the current field. As it is, "A<br/>B" in a title
    // first stores A and then B.
    if (markup.size() >= 2 && markup[markup.size() - 2] == '/') {
      skip_next_end = true;
      return;
    }
    std::string_view local = name;
    if (const auto colon = local.find(':'); colon != std::string_view::npos)
      local.remove_prefix(colon + 1);
    if (local == "title") {
      field = Field::Title;
    } else if (local == "id") {
      field = Field::Id;
    } else if (local == "updated") {
      field = Field::Updated;
    } else if (local == "term") {
      field = Field::Term;
    } else if (local == "label") {
      field = Field::Label;
    } else if (local == "taxonomy") {
      taxonomy = PartAtomTaxonomy{};
    } else if (local == "category") {
      category_term.reset();
      // Taken from the markup because expat passes attribute values with their references already
      // expanded, which would turn "a&amp;b" into "a&b".
      category_scheme = raw_scheme_attribute(markup);
    }
  }

  void end(const char* name) {
    flush_text();
    if (skip_next_end) {
      skip_next_end = false;
      return;
    }
    std::string_view local = name;
    if (const auto colon = local.rfind(':'); colon != std::string_view::npos)
      local.remove_prefix(colon + 1);
    // A taxonomy is kept even if neither a term nor a label was found in it.
    if (local == "taxonomy" && taxonomy) {
      atom.taxonomies.push_back(std::move(*taxonomy));
      taxonomy.reset();
    } else if (local == "category") {
      // A category without a term is dropped. The classification comes from the first term that
      // qualifies, and it is copied before the term is moved into the list.
      if (category_term) {
        if (!atom.classification && is_classification(*category_term))
          atom.classification = *category_term;
        atom.categories.push_back({std::move(*category_term), std::move(category_scheme)});
      }
      category_term.reset();
      category_scheme.reset();
    }
    // After an end tag no field is current, so in "<title>Outer <b>inner</b> tail</title>" the
    // word "tail" is ignored and the title is "inner".
    field = Field::None;
  }
};

ParseState& state_of(void* data) { return *static_cast<ParseState*>(data); }

struct ParserDeleter {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

}  // namespace

RvtResult<PartAtom> parse_part_atom(std::span<const std::uint8_t> bytes) {
  if (auto problem = describe_invalid_utf8(bytes))
    return fail(RvtError::malformed_part_atom("invalid UTF-8: " + *problem));
  // XML_Parse takes its length as an int, so a larger size would not survive the cast below.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX))
    return fail(RvtError::malformed_part_atom("document too large"));

  ParseState state;
  state.input = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  state.atom.xml = std::string(state.input);
  // Without this return, expat would report a missing root element for an empty stream.
  if (bytes.empty()) return std::move(state.atom);

  // Read as UTF-8 whatever the declaration says; no namespace processing, so
  // names arrive with their prefixes.
  std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate("UTF-8"));
  if (!parser) return fail(RvtError::malformed_part_atom("out of memory"));
  state.parser = parser.get();
  // As if the document had an external DTD that is never read: references
  // to undeclared entities are then skipped rather than fatal, and the text
  // that holds one is ignored.
  XML_UseForeignDTD(parser.get(), XML_TRUE);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  // The callbacks reach the state through this pointer, so the state must stay in place until
  // parsing is done.
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(
      parser.get(),
      [](void* data, const XML_Char* name, const XML_Char**) { state_of(data).start(name); },
      [](void* data, const XML_Char* name) { state_of(data).end(name); });
  XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* s, int length) {
    ParseState& st = state_of(data);
    // Expat reports CDATA content through this same handler; the flag is what keeps it out of the
    // text.
    if (!st.in_cdata) st.text.append(s, static_cast<std::size_t>(length));
  });
  XML_SetCdataSectionHandler(
      parser.get(),
      [](void* data) {
        // Text before the section is flushed on its own, so a title written as "a", a CDATA
        // section and "c" ends up as "c".
        state_of(data).flush_text();
        state_of(data).in_cdata = true;
      },
      [](void* data) { state_of(data).in_cdata = false; });
  XML_SetCommentHandler(parser.get(),
                        [](void* data, const XML_Char*) { state_of(data).flush_text(); });
  XML_SetProcessingInstructionHandler(
      parser.get(),
      [](void* data, const XML_Char*, const XML_Char*) { state_of(data).flush_text(); });
  XML_SetSkippedEntityHandler(
      parser.get(), [](void* data, const XML_Char*, int) { state_of(data).text_failed = true; });

  // The document goes in as one final chunk, so an unclosed element is reported as an error here.
  if (XML_Parse(parser.get(), state.input.data(), static_cast<int>(state.input.size()), XML_TRUE) ==
      XML_STATUS_ERROR) {
    const XML_Error code = XML_GetErrorCode(parser.get());
    // A document with nothing but a declaration, white space or comments has
    // no events to take; that is an empty record, not an error.
    if (!(code == XML_ERROR_NO_ELEMENTS && !state.saw_element)) {
      return fail(RvtError::malformed_part_atom(fmt::format(
          "{} at line {} column {}", XML_ErrorString(code), XML_GetCurrentLineNumber(parser.get()),
          XML_GetCurrentColumnNumber(parser.get()))));
    }
  }
  state.flush_text();
  // A member is not moved implicitly on return; the explicit move spares a copy of the stored
  // document.
  return std::move(state.atom);
}

}  // namespace quelmar
