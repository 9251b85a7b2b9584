// Several files of mixed outcomes through every command that takes many:
// each gives the most serious status of any file, 1 (cannot be read) over
// 3 (damaged or cut short) over 0, wherever in the list the file stands.
// info only opens a file, so a damaged frame past frame 1 is no error to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "E2eFixtures.h"

namespace {

struct MixedCase {
  const char* name;
  std::vector<std::string> files;  // samples
  int info;                        // flic info, with and without --json
  int check;                       // flic check, --json and --deep
  int convert;                     // flic convert --to gif --out-dir
};

const MixedCase kMixed[] = {
    {.name = "AllWhole",
     .files = {"anim.fli", "looped.flc", "still.flc"},
     .info = 0,
     .check = 0,
     .convert = 0},
    {.name = "DamagedAmongWhole",
     .files = {"anim.fli", "damaged.flc", "looped.flc"},
     .info = 0,
     .check = 3,
     .convert = 3},
    {.name = "DamagedAndCut",
     .files = {"damaged-first.flc", "cut-frames.flc"},
     .info = 0,
     .check = 3,
     .convert = 3},
    {.name = "UnreadableBeforeDamaged",
     .files = {"not-flic.txt", "damaged.flc"},
     .info = 1,
     .check = 1,
     .convert = 1},
    {.name = "UnreadableAfterDamaged",
     .files = {"damaged.flc", "anim.fli", "not-flic.txt"},
     .info = 1,
     .check = 1,
     .convert = 1},
    {.name = "CutHeaderAmongWhole",
     .files = {"anim.flc", "cut-header.flc", "unlooped.flc"},
     .info = 1,
     .check = 1,
     .convert = 1},
    {.name = "EmptyImageAfterCut",  // opens, so info finds nothing wrong
     .files = {"cut-frames.flc", "empty-image.flc", "unlooped.flc"},
     .info = 0,
     .check = 1,
     .convert = 1},
};

class MixedFiles : public SampleTest, public ::testing::WithParamInterface<MixedCase> {};

TEST_P(MixedFiles, GiveTheMostSeriousStatusOfAny) {
  const MixedCase& c = GetParam();
  const struct {
    std::vector<std::string> command;
    int status;
  } runs[] = {
      {{"info"}, c.info},
      {{"info", "--json"}, c.info},
      {{"check"}, c.check},
      {{"check", "--json"}, c.check},
      {{"check", "--deep"}, c.check},
      {{"convert", "-q", "--to", "gif", "--out-dir", out / "gif"}, c.convert},
  };
  for (const auto& run : runs) {
    std::vector<std::string> arguments = run.command;
    std::string shown = "flic";
    for (const std::string& word : run.command) shown += " " + word;
    for (const std::string& file : c.files) arguments.push_back(input(file));
    const RunResult r = runFlic(arguments);
    EXPECT_EQ(r.status, run.status) << shown << "\n" << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MixedFiles, ::testing::ValuesIn(kMixed),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
