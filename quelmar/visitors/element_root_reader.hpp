#pragma once

// A reader of the root objects of some classes of element records, handed
// them by a walk that decodes those records anyway (the model open's element
// pass), so that it decodes none of them again. What it takes of a root is
// taken where the record decodes, on any thread, and read in record order:
// the roots themselves are not kept while the records before them decode.

#include <cstdint>
#include <memory>

namespace quelmar {

struct Object;

class RootFacts {
 public:
  virtual ~RootFacts() = default;
};

class ElementRootReader {
 public:
  virtual ~ElementRootReader() = default;
  // Asked once per class of the file's table, before the walk.
  virtual bool wants_root(std::uint16_t tag) const = 0;
  // What the reader takes of the root of a record of a wanted class, as the
  // root decodes alone (its number lists may come packed: read them through
  // the list accessors); none when it takes nothing. On any thread, beside
  // other calls and `read_root_facts` of earlier records: it must read
  // nothing that writes.
  virtual std::unique_ptr<RootFacts> take_root(std::int64_t id, const Object& root) const = 0;
  // What was taken of each root, in record order.
  virtual void read_root_facts(std::int64_t id, RootFacts& facts) = 0;
};

}  // namespace quelmar
