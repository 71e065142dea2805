/*
 * Pins what callers and users can observe of the error type: its texts, its tag numbers, and how
 * reasons and equality relate. Two of the tests run tables through the named factories, so a
 * factory that set the wrong kind or reason would fail its row. The last test covers the result
 * wrapper, for both a value and an error.
 */
#include "quelmar/base/error.hpp"

#include <gtest/gtest.h>

namespace quelmar {
namespace {

TEST(RvtError, DisplayTextsAreTheUserVisibleOnes) {
  struct Case {
    RvtError error;
    std::string display;
  };
  // An empty payload still shows its prefix: the stream row with "" ends in a colon and a space.
  const Case cases[] = {
      {RvtError::io("disk gone"), "I/O error: disk gone"},
      {RvtError::not_revit_file(), "Not a Revit file (magic bytes did not match CFB/OLE)"},
      {RvtError::cfb("Invalid CFB file (8 bytes is too small)"),
       "CFB: Invalid CFB file (8 bytes is too small)"},
      {RvtError::stream_not_found(""), "Stream not found: "},
      {RvtError::decompression_failed("no gzip header"), "Decompression failed: no gzip header"},
      {RvtError::decompression_limit("x"), "Decompression output limit exceeded: x"},
      {RvtError::malformed_basic_file_info("x"), "Malformed BasicFileInfo: x"},
      {RvtError::malformed_part_atom("x"), "Malformed PartAtom XML: x"},
      {RvtError::invalid_utf16("x"), "Invalid UTF-16: x"},
      {RvtError::malformed("the template has no base level"),
       "Malformed data: the template has no base level"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.display(), c.display);
}

TEST(RvtError, KindsKeepTheirStoredTagValues) {
  // These two factories give the lowest and the highest tag of the enum.
  EXPECT_EQ(static_cast<int>(RvtError::io("").kind()), 0);
  EXPECT_EQ(static_cast<int>(RvtError::malformed("").kind()), 9);
}

TEST(RvtError, AReasonTellsMalformedErrorsApartWithoutChangingWhatTheyShow) {
  struct Case {
    RvtError error;
    RvtErrorReason reason;
  };
  // The same payload in every row leaves the reason as the only difference between them.
  const Case cases[] = {
      {RvtError::malformed("x"), RvtErrorReason::Unspecified},
      {RvtError::not_supported("x"), RvtErrorReason::NotSupported},
      {RvtError::refused("x"), RvtErrorReason::Refused},
      {RvtError::limit_exceeded("x"), RvtErrorReason::LimitExceeded},
      {RvtError::verification_failed("x"), RvtErrorReason::VerificationFailed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.reason(), c.reason);
    EXPECT_EQ(c.error.kind(), RvtErrorKind::MalformedData);
    EXPECT_EQ(c.error.display(), "Malformed data: x");
    // Errors that show the same compare equal, so callers and stored
    // comparisons keep working whatever reason a site gives.
    EXPECT_EQ(c.error, RvtError::malformed("x"));
  }
  // The constructor without a reason leaves the member's default in place.
  EXPECT_EQ(RvtError::io("x").reason(), RvtErrorReason::Unspecified);
}

TEST(RvtResult, ComparesAsTheExpectedValueItIs) {
  const RvtResult<int> one = 1;
  const RvtResult<int> also_one = 1;
  // `fail` gives a std::unexpected, which the constructors inherited from std::expected accept.
  const RvtResult<int> failed = fail(RvtError::malformed("x"));
  EXPECT_EQ(one, also_one);
  EXPECT_NE(one, failed);
  // Two failures built apart are equal because their errors agree in kind and text.
  EXPECT_EQ(failed, RvtResult<int>(fail(RvtError::malformed("x"))));
  EXPECT_EQ(*one, 1);
  // With no value to carry, a default-made result already means success.
  const RvtResult<void> done;
  EXPECT_TRUE(done.has_value());
}

}  // namespace
}  // namespace quelmar
