// flic check: "ok" for whole files, the first damaged or cut frame
// otherwise, as text and as JSON, with exit status 0 only when all are whole.
#include <gtest/gtest.h>

#include <sstream>

#include "E2eFixtures.h"

namespace {

struct CheckCase {
  const char* name;
  const char* file;     // a sample, or "anim-before-4.flc": anim.flc cut where frame 4 starts
  const char* text;     // the line after "FILE: "
  const char* problem;  // JSON "problem", or nullptr for whole files
  std::uint32_t frame;
  int status;
};

const CheckCase kChecks[] = {
    {"Whole", "anim.flc", "ok, 6 frames", nullptr, 0, 0},
    {"WholeStill", "still-ring.flc", "ok, 1 frame", nullptr, 0, 0},
    {"Damaged", "damaged.flc", "frame 3 is damaged", "damaged", 3, 3},
    {"CutInside", "cut-frames.flc", "the file ends inside frame 2", "ends_inside", 2, 3},
    {"CutBefore", "anim-before-4.flc", "the file ends before frame 4", "ends_before", 4, 3},
    {"DamagedFirst", "damaged-first.flc", "frame 1 is damaged", "damaged", 1, 3},
    {"NotFlic", "not-flic.txt", "not a FLIC file", "unreadable", 0, 1},
};

class Check : public SampleTest, public ::testing::WithParamInterface<CheckCase> {
 protected:
  std::string file() {
    const std::string name = GetParam().file;
    if (name != "anim-before-4.flc") return input(name);
    const std::vector<std::uint8_t>& bytes = sampleNamed("anim.flc").bytes;
    std::size_t at = 128;
    for (int frame = 1; frame < 4; ++frame)
      at += static_cast<std::size_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16);
    writeFile(out / name, std::vector<std::uint8_t>(
                              bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at)));
    return out / name;
  }
};

}  // namespace

TEST_P(Check, ReportsEachFileAsTextAndJson) {
  const CheckCase& c = GetParam();
  const std::string path = file();
  const RunResult text = runFlic({"check", path});
  EXPECT_EQ(text.status, c.status) << text.err;
  EXPECT_EQ(text.out.rfind(path + ": " + c.text, 0), 0u) << text.out;

  const RunResult json = runFlic({"check", "--json", path});
  EXPECT_EQ(json.status, c.status);
  const Json j = parseJson(json.out);
  EXPECT_EQ(j["file"], path);
  EXPECT_EQ(j["ok"], c.problem == nullptr);
  if (c.problem == nullptr) {
    EXPECT_TRUE(j["problem"].is_null());
    EXPECT_TRUE(j["frame"].is_null());
  } else {
    EXPECT_EQ(j["problem"], c.problem);
    if (c.frame != 0) {
      EXPECT_EQ(j["frame"], c.frame);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Check, ::testing::ValuesIn(kChecks),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(SampleTest, CheckGoesOnAndAnyBadFileFails) {
  const RunResult r = runFlic({"check", "--json", input("looped.flc"), input("damaged.flc"),
                               input("not-flic.txt"), input("anim.fli")});
  EXPECT_EQ(r.status, 1);  // a file that is not FLIC outweighs a damaged one
  std::istringstream lines(r.out);
  std::vector<bool> ok;
  for (std::string line; std::getline(lines, line);) ok.push_back(parseJson(line)["ok"]);
  EXPECT_EQ(ok, (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(runFlic({"check", input("looped.flc"), input("anim.fli")}).status, 0);
}

// Every corpus file the manifest finds whole is whole to flic check too.
TEST(CheckOfCorpus, WholeFilesAreOk) {
  if (!corpusPresent()) GTEST_SKIP() << "corpus not found";
  std::vector<std::string> arguments{"check", "--json"};
  for (const ManifestRow& row : manifest())
    if (row.at("structure_anomalies") == "-") arguments.push_back(corpusPath(row.at("file")));
  ASSERT_GT(arguments.size(), 10u);
  const RunResult r = runFlic(arguments);
  std::istringstream lines(r.out);
  std::size_t reported = 0;
  for (std::string line; std::getline(lines, line); ++reported) {
    const Json j = parseJson(line);
    // Files whose header counts no frame cannot be played.
    if (j["frames"] == 0) continue;
    EXPECT_TRUE(j["ok"].get<bool>()) << line;
  }
  EXPECT_EQ(reported, arguments.size() - 2);
}
