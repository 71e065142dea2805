#pragma once

#include <memory>

namespace dorvek {

// A token compared by identity only: a fresh one per built model, so that
// code holding on to a model's derived state can tell that a different
// document (or a fresh read of the same one) has come in.
class DocumentIdentity {
 public:
  DocumentIdentity() : token_(std::make_shared<const char>(0)) {}
  friend bool operator==(const DocumentIdentity& a, const DocumentIdentity& b) {
    return a.token_ == b.token_;
  }
  // A reference that tells whether this identity is still alive and, while
  // it is, keeps another document from taking its address.
  std::weak_ptr<const void> weak() const { return token_; }

 private:
  std::shared_ptr<const char> token_;
};

}  // namespace dorvek
