#pragma once

// MessagePack output for the building model's stored form: appends to one
// growing byte buffer and allocates nothing per value. Every header takes its
// shortest form; floats are always float64 (0xCB), so a whole number stays a
// float when read back. Multi-byte numbers are big-endian.
//
// Our own writer rather than a library: the stored form fixes every byte
// (float64 even for 0.0, the shortest integer and string headers, records as
// fixarray or fixmap by one setting), and the readers beside it must report
// the exact texts the stored form names; no packaged MessagePack library
// gives both.

#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quelmar {

enum class MsgpackFieldNames : std::uint8_t { Off, On };

class MsgpackWriter {
 public:
  explicit MsgpackWriter(std::vector<std::uint8_t>& out,
                         MsgpackFieldNames names = MsgpackFieldNames::Off)
      : out_(out), names_(names) {}

  bool field_names() const { return names_ == MsgpackFieldNames::On; }

  void nil() { out_.push_back(0xC0); }
  void boolean(bool v) { out_.push_back(v ? 0xC3 : 0xC2); }

  void uint(std::uint64_t v) {
    if (v <= 0x7F) {
      out_.push_back(static_cast<std::uint8_t>(v));
    } else if (v <= 0xFF) {
      out_.push_back(0xCC);
      out_.push_back(static_cast<std::uint8_t>(v));
    } else if (v <= 0xFFFF) {
      out_.push_back(0xCD);
      be(v, 2);
    } else if (v <= 0xFFFFFFFFu) {
      out_.push_back(0xCE);
      be(v, 4);
    } else {
      out_.push_back(0xCF);
      be(v, 8);
    }
  }

  void sint(std::int64_t v) {
    if (v >= 0) return uint(static_cast<std::uint64_t>(v));
    const auto u = static_cast<std::uint64_t>(v);
    if (v >= -32) {
      out_.push_back(static_cast<std::uint8_t>(u));
    } else if (v >= INT8_MIN) {
      out_.push_back(0xD0);
      be(u, 1);
    } else if (v >= INT16_MIN) {
      out_.push_back(0xD1);
      be(u, 2);
    } else if (v >= INT32_MIN) {
      out_.push_back(0xD2);
      be(u, 4);
    } else {
      out_.push_back(0xD3);
      be(u, 8);
    }
  }

  void f64(double v) {
    out_.push_back(0xCB);
    be(std::bit_cast<std::uint64_t>(v), 8);
  }

  template <class Array3>
  void point3(const Array3& p) {
    out_.push_back(0x93);
    f64(p[0]);
    f64(p[1]);
    f64(p[2]);
  }

  void str(std::string_view s) {
    const std::size_t n = s.size();
    if (n <= 31) {
      out_.push_back(static_cast<std::uint8_t>(0xA0 | n));
    } else if (n <= 0xFF) {
      out_.push_back(0xD9);
      be(n, 1);
    } else if (n <= 0xFFFF) {
      out_.push_back(0xDA);
      be(n, 2);
    } else {
      out_.push_back(0xDB);
      be(n, 4);
    }
    out_.insert(out_.end(), s.begin(), s.end());
  }

  void array_header(std::size_t n) {
    if (n <= 15) {
      out_.push_back(static_cast<std::uint8_t>(0x90 | n));
    } else if (n <= 0xFFFF) {
      out_.push_back(0xDC);
      be(n, 2);
    } else {
      out_.push_back(0xDD);
      be(n, 4);
    }
  }

  void map_header(std::size_t n) {
    if (n <= 15) {
      out_.push_back(static_cast<std::uint8_t>(0x80 | n));
    } else if (n <= 0xFFFF) {
      out_.push_back(0xDE);
      be(n, 2);
    } else {
      out_.push_back(0xDF);
      be(n, 4);
    }
  }

  // A record of n fields (every record of the building model has at most
  // 15): a fixarray, or a fixmap whose values each follow key().
  void record(std::size_t n) {
    out_.push_back(static_cast<std::uint8_t>((field_names() ? 0x80 : 0x90) | n));
  }
  // The field name before a record value, written only with names on.
  void key(std::string_view name) {
    if (field_names()) str(name);
  }

 private:
  void be(std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }

  std::vector<std::uint8_t>& out_;
  MsgpackFieldNames names_;
};

}  // namespace quelmar
