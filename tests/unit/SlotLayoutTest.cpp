// The host calls operations by their place in the table, not by name. These
// tests call them that way and check which operation answered.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/VornFileAnalyzer.h"
#include "host/VornImageReader.h"
#include "module/ModuleExports.h"
#include "support/FlicBuilder.h"
#include "support/MemoryStream.h"

namespace {

using Calls = std::vector<std::string>;

// Slot n (1-based, as the host counts) of the object's table, as a plain
// function taking the object first: the member-call convention of this
// target.
template <typename Fn>
Fn slot(void* object, int n) {
  // The object's first pointer-sized bytes hold the address of its table. Both copies go through
  // memcpy because a cast between these unrelated types would not be well defined. Slot 5 reads
  // table[4]; n is not checked, so it must lie within the table, and Fn must match the operation's
  // real signature.
  void** table = nullptr;
  std::memcpy(&table, object, sizeof table);
  Fn fn = nullptr;
  std::memcpy(&fn, &table[n - 1], sizeof fn);
  return fn;
}

using Int0 = std::int32_t (*)(void*);
using Int1 = std::int32_t (*)(void*, std::uint32_t);
using Int2 = std::int32_t (*)(void*, std::uint32_t, std::uint32_t);
using Int3 = std::int32_t (*)(void*, std::uint32_t, std::uint32_t, std::uint32_t);
using Void0 = void (*)(void*);
using Text0 = const char* (*)(void*);

}  // namespace

TEST(SlotLayout, AnalyzerTableHasTheHostsOrder) {
  void* analyzer = newVornFileAnalyzer();
  ASSERT_NE(analyzer, nullptr);
  EXPECT_STREQ(slot<Text0>(analyzer, 5)(analyzer), "FLIC");
  EXPECT_STREQ(slot<Text0>(analyzer, 7)(analyzer), "Quelvar FLI/FLC Reader");
  const auto ext = slot<const char* const* (*)(void*)>(analyzer, 8)(analyzer);
  EXPECT_STREQ(ext[0], "flc");
  EXPECT_NE(std::string(slot<Text0>(analyzer, 9)(analyzer)).find("Quelvar"), std::string::npos);

  // The last two bytes are 0xAF11 in little-endian order, the FLI file magic, at offset 4 of the
  // header.
  MemoryStream stream({0, 0, 0, 0, 0x11, 0xAF});
  EXPECT_EQ(slot<std::int32_t (*)(void*, VornStream*, const char*)>(analyzer, 2)(analyzer, &stream,
                                                                                 "FLIC"),
            2);
  EXPECT_EQ(stream.takeCalls(), (Calls{"read(6)=6"}));
  void* reader = slot<void* (*)(void*, VornStream*)>(analyzer, 3)(analyzer, &stream);
  ASSERT_NE(reader, nullptr);
  // The log was emptied just before, so this shows that making a reader does not touch the stream.
  EXPECT_TRUE(stream.calls.empty());

  // Places the analyzer leaves to the interface's defaults answer 0.
  EXPECT_EQ(slot<Int1>(analyzer, 4)(analyzer, 1), 0);
  EXPECT_EQ(slot<Int0>(analyzer, 6)(analyzer), 0);
  for (int n : {10, 11, 12}) EXPECT_EQ(slot<Int2>(analyzer, n)(analyzer, 1, 2), 0) << n;
  for (int n : {13, 14}) EXPECT_EQ(slot<Int1>(analyzer, n)(analyzer, 1), 0) << n;

  // Place 1 is the deleting destructor; it answers the object's address.
  EXPECT_EQ(slot<void* (*)(void*, std::uint32_t)>(reader, 1)(reader, 1), reader);
  // The exact match also shows that the default operations called above left the stream alone. The
  // reader has to go while the stream still exists, because its destructor closes it.
  EXPECT_EQ(stream.takeCalls(), (Calls{"close"}));
  EXPECT_EQ(slot<void* (*)(void*, std::uint32_t)>(analyzer, 1)(analyzer, 1), analyzer);
}

TEST(SlotLayout, ReaderTableHasTheHostsOrder) {
  // A 4 x 2 picture whose frame 1 sets palette entry 0 and fills the image.
  const Bytes colour = Bytes().u16(1).u8(0).u8(1).rgb(10, 20, 30);
  // The two rows hold different values, so a read of the wrong row shows.
  const Bytes pixels = Bytes().repeat(0x21, 4).repeat(0x22, 4);
  MemoryStream stream(flicFile({.frames = 1, .width = 4, .height = 2},
                               {frame({chunk(COLOR_256, colour), chunk(FLI_COPY, pixels)})}));
  VornFileAnalyzer* analyzer = newVornFileAnalyzer();
  void* reader = analyzer->newReader(&stream);
  // The analyzer goes before the reader is first used: a reader must not depend on the analyzer
  // that made it.
  analyzer->destroy(1);

  EXPECT_EQ(slot<Int1>(reader, 2)(reader, 1), 0);  // open with a mode other than 0
  EXPECT_TRUE(stream.calls.empty());
  EXPECT_EQ(slot<Int1>(reader, 2)(reader, 0), 1);
  // Only the last call is compared, since the reads made while opening are not the point here;
  // taking the calls also empties the log for the next check.
  EXPECT_EQ(stream.takeCalls().back(), "endAccess");

  slot<Void0>(reader, 3)(reader);
  EXPECT_EQ(stream.takeCalls(), (Calls{"close"}));
  EXPECT_EQ(slot<Int0>(reader, 4)(reader), 1);
  EXPECT_EQ(stream.takeCalls(), (Calls{"beginAccess"}));
  slot<Void0>(reader, 5)(reader);
  EXPECT_EQ(stream.takeCalls(), (Calls{"endAccess"}));
  EXPECT_EQ(slot<Int0>(reader, 6)(reader), 0);
  EXPECT_EQ(slot<Int0>(reader, 7)(reader), 0);

  EXPECT_EQ(slot<Int1>(reader, 8)(reader, 0), 1);
  // Slots 6 and 7 ran since the log was last emptied, so they are shown to make no stream calls.
  EXPECT_EQ(stream.takeCalls(), (Calls{"beginAccess", "endAccess"}));

  std::uint8_t row[4] = {};
  EXPECT_EQ(slot<std::int32_t (*)(void*, std::int32_t, void*)>(reader, 9)(reader, 1, row), 1);
  // The last byte of row 1 is 0x22 only if rows count from 0 and the full width was copied.
  EXPECT_EQ(row[3], 0x22);

  VornCell cell = 0;
  EXPECT_EQ(slot<std::int32_t (*)(void*, std::uint32_t, VornCell*)>(reader, 11)(reader, 256, &cell),
            1);
  EXPECT_EQ(cell, 4u);
  EXPECT_EQ(slot<std::int32_t (*)(void*, std::uint32_t, VornCell*)>(reader, 11)(reader, 320, &cell),
            1);
  // For tag 320, the colour map, the cell carries an address instead of a number. Byte 2 is the
  // blue of entry 0, set to 30 by the colour chunk.
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(cell)[2], 30);

  // Slot 14 takes its value by address; 4 is the width that slot 11 gave for the same tag.
  const std::uint32_t wide = 4;
  EXPECT_EQ(slot<std::int32_t (*)(void*, std::uint32_t, const std::uint32_t*)>(reader, 14)(
                reader, 256, &wide),
            1);

  for (int n : {10, 12}) EXPECT_EQ(slot<Int2>(reader, n)(reader, 1, 2), 0) << n;
  EXPECT_EQ(slot<Int3>(reader, 13)(reader, 1, 2, 3), 0);
  EXPECT_EQ(slot<Int1>(reader, 15)(reader, 1), 0);
  // The pair starts as 7 and 8 so that the zeros below prove the operation wrote both members. It
  // gets the pair's address as an argument and hands the same address back.
  VornPair pair{7, 8};
  EXPECT_EQ(slot<VornPair* (*)(void*, VornPair*)>(reader, 16)(reader, &pair), &pair);
  EXPECT_EQ(pair.first, 0u);
  EXPECT_EQ(pair.second, 0u);

  EXPECT_EQ(slot<void* (*)(void*, std::uint32_t)>(reader, 1)(reader, 1), reader);
  // The log was last emptied after slot 8, so this single entry comes from the destructor, which
  // closes the stream even after slot 3 did. It also shows that none of the slots called in
  // between, from 9 on, used the stream.
  EXPECT_EQ(stream.takeCalls(), (Calls{"close"}));
}
