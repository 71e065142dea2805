#pragma once

// What a review issue was drawn against: the open document (its token, one
// per document identity in this process) and the content of the model (its
// source id, a SHA-256 digest). An issue is queued, claimed and applied only
// while both still match, so an agent never edits a model the person did not
// see.
//
// Source id, first case that holds:
//   1. the model's file as last saved is still on disk (same length and
//      CRC-32): SHA-256 of the file's bytes, read once through a 128 KiB
//      buffer with SHA-256 and CRC-32 taken in the same pass;
//   2. a model imported from a glTF, GLB, IFC, OBJ or STL file: the digest
//      of its elements and meshes (imported_source.hpp);
//   3. otherwise SHA-256 of the bytes the model was read from.
// The digest is cached per document and path until a save hands in the
// digest of the bytes it wrote, so a model file is read at most once.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

namespace dorvek {

struct Model;

struct ReviewScope {
  std::string document_token;
  std::string source_id;
};

// SHA-256 of the bytes as 64 lower-case hex digits: the source id a save of
// exactly these bytes gives the document.
std::string revision_digest(std::span<const std::uint8_t> bytes);

// The document's token alone (made on first sight of its identity); no file
// is read.
std::string review_document_token(const Model& model);

// The scope of the open document filed under `normalised_path` (none for an
// untitled one). A caller that has just written the model passes the digest
// of the bytes as `known_source_id`; it replaces what was cached for the
// path. A read error of the saved file is returned as the system's text and
// nothing is cached.
std::expected<ReviewScope, std::string> build_review_source(
    const Model& model, const std::optional<std::string>& normalised_path,
    const std::optional<std::string>& known_source_id = std::nullopt);

// The source id earlier editor versions stored: SHA-256 of "DORVEK review
// source v1", a zero byte and "<length>:<CRC-32>" of the file the model
// stands on. Histories written then still carry it; a store opened on that
// file moves such issues to the digest of the bytes once.
std::string stamp_review_source_id(const Model& model);

}  // namespace dorvek
