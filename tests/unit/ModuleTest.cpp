// The module's face to the host: identity texts, the analyzer, probe and
// reader creation.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "host/VornFileAnalyzer.h"
#include "host/VornImageReader.h"
#include "host/VornRelease.h"
#include "module/ModuleExports.h"
#include "support/MemoryStream.h"

using Calls = std::vector<std::string>;

// Index 0 and 1 each select one text. An index on either side of that range, 2 or -1, must give a
// null pointer, so a host can't take an unknown index for a valid text.
TEST(ModuleIdentify, AnswersTheTwoIdentityTextsAndNullOtherwise) {
  EXPECT_STREQ(moduleIdentify(0), "VORN Image File Service");
  EXPECT_STREQ(moduleIdentify(1), "VORN Image File Reader");
  EXPECT_EQ(moduleIdentify(2), nullptr);
  EXPECT_EQ(moduleIdentify(-1), nullptr);
}

TEST(Analyzer, AnswersItsConstantTexts) {
  // VornOwned holds the analyzer for the length of the test; the raw pointer from the factory has
  // no other owner here.
  VornOwned<VornFileAnalyzer> analyzer(newVornFileAnalyzer());
  ASSERT_NE(analyzer, nullptr);
  EXPECT_STREQ(analyzer->formatName(), "FLIC");
  EXPECT_STREQ(analyzer->description(), "Quelvar FLI/FLC Reader");
  // Asserted rather than expected, because the next line builds a std::string from the pointer,
  // which must not be null.
  ASSERT_NE(analyzer->copyright(), nullptr);
  EXPECT_NE(std::string(analyzer->copyright()).find("Quelvar"), std::string::npos);
  const char* const* ext = analyzer->extensions();
  ASSERT_NE(ext, nullptr);
  EXPECT_STREQ(ext[0], "flc");
  EXPECT_STREQ(ext[1], "fli");
  // The list carries no count: a null entry behind the last extension ends it, so a host walks it
  // until it meets null.
  EXPECT_EQ(ext[2], nullptr);
  // Texts are shared constants: a second analyzer answers the same addresses.
  VornOwned<VornFileAnalyzer> other(newVornFileAnalyzer());
  EXPECT_NE(other.get(), analyzer.get());
  // Compares the pointers, not the characters, so an equal text stored per analyzer would fail
  // here.
  EXPECT_EQ(other->formatName(), analyzer->formatName());
}

// The label doubles as the generated test's name, so it must be unique and hold only letters,
// digits or underscores. The stream operator makes a failure print that label instead of the raw
// bytes.
struct ProbeCase {
  const char* label;
  std::vector<std::uint8_t> bytes;
  const char* name;
  std::int32_t answer;
  Calls calls;
  friend std::ostream& operator<<(std::ostream& os, const ProbeCase& c) { return os << c.label; }
};

class Probe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(Probe, DecidesOnTheMagicWithOneSixByteRead) {
  const ProbeCase& c = GetParam();
  MemoryStream stream(c.bytes);
  VornOwned<VornFileAnalyzer> analyzer(newVornFileAnalyzer());
  EXPECT_EQ(analyzer->probe(&stream, c.name), c.answer);
  // The list is the complete record of stream calls, so it also shows that probe neither seeks nor
  // closes the stream.
  EXPECT_EQ(stream.calls, c.calls);
}

// The magic is the little-endian word at offset 4: 0x12, 0xAF reads as 0xAF12. The name is settled
// before the stream is touched, which is why the two refused names expect no calls at all, while a
// null name refuses nothing and leaves the decision to the bytes. The compare is exact in case and
// length. With five bytes the low half of the magic is there but the read falls short, so the
// answer is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, Probe,
    ::testing::Values(
        ProbeCase{.label = "flc",
                  .bytes = {0, 0, 0, 0, 0x12, 0xAF, 9},
                  .name = "FLIC",
                  .answer = 2,
                  .calls = {"read(6)=6"}},
        ProbeCase{.label = "fli",
                  .bytes = {0, 0, 0, 0, 0x11, 0xAF},
                  .name = "FLIC",
                  .answer = 2,
                  .calls = {"read(6)=6"}},
        ProbeCase{.label = "nullName",
                  .bytes = {0, 0, 0, 0, 0x11, 0xAF},
                  .name = nullptr,
                  .answer = 2,
                  .calls = {"read(6)=6"}},
        ProbeCase{.label = "wrongMagic",
                  .bytes = {0, 0, 0, 0, 0x12, 0xAE},
                  .name = "FLIC",
                  .answer = 0,
                  .calls = {"read(6)=6"}},
        // Neighbours of the two magics in the low byte are not FLIC.
        ProbeCase{.label = "magicAF10",
                  .bytes = {0, 0, 0, 0, 0x10, 0xAF},
                  .name = "FLIC",
                  .answer = 0,
                  .calls = {"read(6)=6"}},
        ProbeCase{.label = "magicAF13",
                  .bytes = {0, 0, 0, 0, 0x13, 0xAF},
                  .name = "FLIC",
                  .answer = 0,
                  .calls = {"read(6)=6"}},
        ProbeCase{.label = "lowerCaseName",
                  .bytes = {0, 0, 0, 0, 0x12, 0xAF},
                  .name = "flic",
                  .answer = 0,
                  .calls = {}},
        ProbeCase{.label = "otherName",
                  .bytes = {0, 0, 0, 0, 0x12, 0xAF},
                  .name = "FLICX",
                  .answer = 0,
                  .calls = {}},
        ProbeCase{.label = "short",
                  .bytes = {0, 0, 0, 0, 0x12},
                  .name = "FLIC",
                  .answer = 0,
                  .calls = {"read(6)=5"}},
        ProbeCase{
            .label = "empty", .bytes = {}, .name = nullptr, .answer = 0, .calls = {"read(6)=0"}}),
    [](const auto& param) { return std::string(param.param.label); });

// The first probe consumes bytes 0 to 5, the second gets the six zeros behind them. Both reads are
// full, so the second answer of 0 comes from the missing magic and not from a short read. A caller
// who wants to probe again must reposition the stream first.
TEST(Probe, ASecondProbeReadsOnWithoutRepositioning) {
  MemoryStream stream({0, 0, 0, 0, 0x12, 0xAF, 0, 0, 0, 0, 0, 0});
  VornOwned<VornFileAnalyzer> analyzer(newVornFileAnalyzer());
  EXPECT_EQ(analyzer->probe(&stream, "FLIC"), 2);
  EXPECT_EQ(analyzer->probe(&stream, "FLIC"), 0);
  EXPECT_EQ(stream.calls, (Calls{"read(6)=6", "read(6)=6"}));
}

// Both readers share one stream, and creating them makes no call on it; reading starts later.
TEST(Analyzer, NewReaderMakesADistinctReaderEachTimeWithoutTouchingTheStream) {
  MemoryStream stream({1, 2, 3});
  VornOwned<VornFileAnalyzer> analyzer(newVornFileAnalyzer());
  VornImageReader* first = analyzer->newReader(&stream);
  VornImageReader* second = analyzer->newReader(&stream);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_TRUE(stream.calls.empty());
  // Readers outlive the analyzer that made them.
  analyzer.reset();
  // The readers are raw pointers that the caller must release. Each release closes the stream
  // once, hence two closes on the one shared stream, and the stream must outlive both readers.
  vornRelease(first);
  vornRelease(second);
  EXPECT_EQ(stream.calls, (Calls{"close", "close"}));
}
