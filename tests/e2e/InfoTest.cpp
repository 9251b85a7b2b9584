// flic info: what it reports of generated files (whose header fields are
// known) and of the corpus (checked against the manifest's header columns).
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <sstream>

#include "E2eFixtures.h"

namespace {

std::vector<Json> jsonLines(const std::string& out) {
  std::vector<Json> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) lines.push_back(parseJson(line));
  return lines;
}

std::vector<std::uint32_t> numbers(const Json& array) {
  std::vector<std::uint32_t> out;
  for (const Json& item : array) out.push_back(item.get<std::uint32_t>());
  return out;
}

class InfoOfSample : public SampleTest, public ::testing::WithParamInterface<const char*> {};

}  // namespace

TEST_P(InfoOfSample, JsonGivesTheHeaderAndStamp) {
  const Sample& s = sampleNamed(GetParam());
  const RunResult r = runFlic({"info", "--json", input(s.name)});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Json> lines = jsonLines(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  const Json& j = lines[0];
  EXPECT_EQ(j["file"].get<std::string>(), input(s.name));
  EXPECT_EQ(j["format"].get<std::string>(), "FLIC");
  EXPECT_EQ(j["width"].get<double>(), s.width);
  EXPECT_EQ(j["height"].get<double>(), s.height);
  EXPECT_EQ(j["frames"].get<double>(), s.frameCount());
  EXPECT_EQ(j["delay_ms"].get<double>(), s.delayMs);
  EXPECT_EQ(numbers(j["aspect"]), (std::vector<std::uint32_t>{s.aspectX, s.aspectY}));
  EXPECT_EQ(j["compression"].get<std::string>(), s.fli ? "FLI PACKBITS" : "FLC PACKBITS");
  EXPECT_EQ(j["bits"].get<double>(), 8);
  EXPECT_EQ(j["variant"], s.fli ? "FLI" : "FLC");
  // The flags word (bytes 14-15) is 3 where a ring frame follows.
  EXPECT_EQ(j["ring_frame"], (s.bytes[14] | s.bytes[15] << 8) == 3);
  EXPECT_EQ(j["file_size"], s.bytes.size());
  EXPECT_EQ(j["header_size"], s.bytes.size());  // the samples are whole
  // All the frames once: frames x num / den seconds, reduced.
  const ExactDuration one = exactDuration(s);
  const std::uint64_t num = one.num * s.frameCount();
  const std::uint64_t divisor = num == 0 ? one.den : std::gcd(num, one.den);
  EXPECT_EQ(j["total_duration"], Json::array({num / divisor, one.den / divisor})) << r.out;
  if (s.stamp.empty()) {
    EXPECT_EQ(j["stamp"].is_null(), true);
  } else {
    EXPECT_EQ(numbers(j["stamp"]), (std::vector<std::uint32_t>{s.stampWidth, s.stampHeight}));
  }
}

INSTANTIATE_TEST_SUITE_P(Generated, InfoOfSample,
                         ::testing::Values("looped.flc", "unlooped.flc", "still.flc",
                                           "still-ring.flc", "anim.flc", "anim.fli", "stamp.flc"),
                         [](const auto& p) { return testName(p.param); });

TEST_F(SampleTest, InfoTextNamesEachFact) {
  const RunResult r = runFlic({"info", input("stamp.flc"), input("anim.fli")});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* fact :
       {"16 x 8, 8 bits per pixel", "frames        1", "1/20 s = 50 ms (20 frames per second)",
        "FLC PACKBITS", "stamp         8 x 5", "FLI PACKBITS",
        "1/14 s = 71.43 ms (14 frames per second)", "0:0 (not given)", "stamp         none",
        "format        FLIC (FLC)", "format        FLIC (FLI)",
        "total         1/20 s = 0.05 s for 1 frame", "total         3/7 s = 0.43 s for 6 frames",
        "ring frame    none", "file size     1,177 bytes, as its header says"})
    EXPECT_NE(r.out.find(fact), std::string::npos) << fact << " missing from\n" << r.out;
}

TEST_F(SampleTest, InfoGoesOnPastABadFileAndFailsAtTheEnd) {
  const RunResult r =
      runFlic({"info", "--json", input("looped.flc"), input("not-flic.txt"), input("anim.flc")});
  EXPECT_EQ(r.status, 1);
  const std::vector<Json> lines = jsonLines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[0]["file"].get<std::string>(), input("looped.flc"));
  EXPECT_EQ(lines[1]["file"].get<std::string>(), input("anim.flc"));
  EXPECT_NE(r.err.find(input("not-flic.txt") + ": not a FLIC file"), std::string::npos) << r.err;
}

TEST(InfoOfFileName, JsonEscapesTheName) {
  TempFolder folder;
  const std::string name = folder / "quote\"and\\slash.flc";
  writeFile(name, sampleNamed("still.flc").bytes);
  const RunResult r = runFlic({"info", "--json", name});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(parseJson(r.out)["file"].get<std::string>(), name);
}

// A name that is not UTF-8 still gives valid JSON (the strict parser would
// refuse a raw byte), with U+FFFD in "file" and the bytes in "path_bytes";
// a UTF-8 name is given as it is, with no "path_bytes".
TEST(InfoOfFileName, JsonIsValidUtf8WhateverTheName) {
  TempFolder folder;
  struct {
    std::string name;
    std::string shown;
    bool bytes;
  } const cases[] = {
      {"caf\xe9.flc", "caf\xef\xbf\xbd.flc", true},      // Latin-1
      {"caf\xc3\xa9.flc", "caf\xc3\xa9.flc", false},     // UTF-8
      {"cut\xe2\x82.flc", "cut\xef\xbf\xbd.flc", true},  // a UTF-8 sequence cut short
  };
  for (const auto& c : cases) {
    const std::string path = folder / c.name;
    writeFile(path, sampleNamed("still.flc").bytes);
    const RunResult r = runFlic({"info", "--json", path});
    ASSERT_EQ(r.status, 0) << r.err;
    const Json j = parseJson(r.out);
    EXPECT_EQ(j["file"].get<std::string>(), folder / c.shown);
    EXPECT_EQ(j.contains("path_bytes"), c.bytes) << r.out;
    if (c.bytes) {
      std::string bytes;
      for (const Json& byte : j["path_bytes"]) bytes += static_cast<char>(byte.get<int>());
      EXPECT_EQ(bytes, path);
    }
  }
}

// ---- corpus ----

namespace {

class InfoOfCorpusFile : public ::testing::TestWithParam<std::string> {};

std::vector<std::string> corpusFiles() {
  std::vector<std::string> files;
  for (const ManifestRow& row : manifest()) files.push_back(row.at("file"));
  return files;
}

std::uint32_t manifestNumber(const ManifestRow& row, const char* column) {
  return static_cast<std::uint32_t>(std::stoul(row.at(column), nullptr, 0));
}

}  // namespace

TEST(InfoOfCorpus, CorpusIsPresent) {
  if (!corpusPresent()) GTEST_SKIP() << "corpus not found at " << FLIC_CORPUS_DIR;
  EXPECT_FALSE(manifest().empty());
}

// Every corpus file opens (all have a FLIC magic) and reports the header's
// fields; a stamp is reported exactly where the structure walk found one.
TEST_P(InfoOfCorpusFile, MatchesTheManifest) {
  const ManifestRow& row = *manifestRow(GetParam());
  // Lifted: a few fuzz repros have headers above the default limit.
  const RunResult r = runFlic({"info", "--json", "--max-pixels", "none", corpusPath(GetParam())});
  ASSERT_EQ(r.status, 0) << r.err;
  const Json j = parseJson(r.out);
  EXPECT_EQ(j["width"].get<double>(), manifestNumber(row, "width"));
  EXPECT_EQ(j["height"].get<double>(), manifestNumber(row, "height"));
  EXPECT_EQ(j["frames"].get<double>(), manifestNumber(row, "frames"));
  const bool flc = row.at("magic") == "0xAF12";
  EXPECT_EQ(j["compression"].get<std::string>(), flc ? "FLC PACKBITS" : "FLI PACKBITS");
  // FLI speed is in 1/70 s; the delay saturates at the largest 32-bit value.
  const std::uint64_t speed = manifestNumber(row, "speed");
  const std::uint64_t delay = flc ? speed : std::min<std::uint64_t>(speed * 1000 / 70, 0xFFFFFFFFu);
  EXPECT_EQ(j["delay_ms"].get<double>(), static_cast<double>(delay));
  // The exact frame time is the header's: speed/70 s or speed/1000 s, reduced
  // (unless the delay saturated, which no longer tells the speed).
  if (delay != 0xFFFFFFFFu) {
    const std::uint64_t den = flc ? 1000 : 70;
    const std::uint64_t divisor = speed == 0 ? den : std::gcd(speed, den);
    EXPECT_EQ(j["frame_duration"], Json::array({speed / divisor, den / divisor})) << r.out;
  }
  EXPECT_EQ(j["variant"], flc ? "FLC" : "FLI");
  EXPECT_EQ(j["ring_frame"], row.at("flags") == "0x0003") << r.out;
  EXPECT_EQ(j["file_size"].get<double>(), manifestNumber(row, "size_bytes"));
  const std::string anomalies = row.at("structure_anomalies");
  const std::size_t said = anomalies.find("hdr_size=");
  if (said == std::string::npos) {
    EXPECT_EQ(j["header_size"], j["file_size"]) << r.out;
  } else {  // "hdr_size=16910!=file"
    const std::uint32_t header = manifestNumber({{"v", anomalies.substr(said + 9)}}, "v");
    if (header == 0)
      EXPECT_TRUE(j["header_size"].is_null()) << r.out;
    else
      EXPECT_EQ(j["header_size"].get<double>(), header) << r.out;
  }
  const bool stamp = row.at("chunk_types").find("PSTAMP") != std::string::npos;
  EXPECT_EQ(j["stamp"].is_array(), stamp) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Corpus, InfoOfCorpusFile, ::testing::ValuesIn(corpusFiles()),
                         [](const auto& p) { return testName(p.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(InfoOfCorpusFile);
