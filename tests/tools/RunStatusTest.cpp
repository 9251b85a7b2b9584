// The status of a run over several files: the most serious of theirs,
// 1 (not read, or not written) over 3 (damaged or cut) over 0, whatever
// the order the files come in; 2 outweighs them all.
#include <gtest/gtest.h>

#include "tools/convert/RunStatus.h"
#include "writers/ToolError.h"

namespace {

struct Case {
  const char* name;
  int a;
  int b;
  int worst;
};

const Case kCases[] = {
    {.name = "BothOk", .a = kExitOk, .b = kExitOk, .worst = kExitOk},
    {.name = "DamagedOverOk", .a = kExitOk, .b = kExitDamaged, .worst = kExitDamaged},
    {.name = "UnreadableOverOk", .a = kExitOk, .b = kExitUnreadable, .worst = kExitUnreadable},
    {.name = "UnreadableOverDamaged",
     .a = kExitDamaged,
     .b = kExitUnreadable,
     .worst = kExitUnreadable},
    {.name = "BothDamaged", .a = kExitDamaged, .b = kExitDamaged, .worst = kExitDamaged},
    {.name = "UsageOverUnreadable", .a = kExitUnreadable, .b = kExitUsage, .worst = kExitUsage},
    {.name = "UsageOverDamaged", .a = kExitDamaged, .b = kExitUsage, .worst = kExitUsage},
};

class WorstStatus : public ::testing::TestWithParam<Case> {};

TEST_P(WorstStatus, IsTheMoreSeriousInEitherOrder) {
  const Case& c = GetParam();
  EXPECT_EQ(worstStatus(c.a, c.b), c.worst);
  EXPECT_EQ(worstStatus(c.b, c.a), c.worst);
}

INSTANTIATE_TEST_SUITE_P(Cases, WorstStatus, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
