// flic info --verbose: what a file's bytes go to, on a file whose every
// byte is known and on the corpus, whose chunk counts the manifest gives.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "E2eFixtures.h"
#include "support/FlicBuilder.h"

namespace {

// A prefix chunk, a frame of a palette and BLACK, an empty frame, and a
// frame with a chunk of a type no reader knows before its BLACK.
std::vector<std::uint8_t> knownChunks() {
  Bytes body;
  body.append(chunk(PREFIX_TYPE, Bytes().repeat(0, 10)));  // 16 bytes
  body.append(frame({chunk(COLOR_256, Bytes().u16(1).u8(0).u8(2).rgb(9, 8, 7).rgb(1, 2, 3)),
                     chunk(BLACK)}));                               // 16 + 16 + 6
  body.append(frame({}));                                           // 16
  body.append(frame({chunk(0x77, Bytes().u32(5)), chunk(BLACK)}));  // 16 + 10 + 6
  Bytes file =
      flicHeader({.frames = 3, .frame1Offset = 144}, static_cast<std::uint32_t>(128 + body.size()));
  file.append(body);
  return file;
}

// The text with every run of spaces made one.
std::string squeezed(const std::string& text) {
  std::string out;
  for (const char c : text)
    if (c != ' ' || out.empty() || out.back() != ' ') out.push_back(c);
  return out;
}

class InfoVerbose : public SampleTest {};

TEST_F(InfoVerbose, EveryByteOfAKnownFileIsAccountedFor) {
  const std::vector<std::uint8_t> bytes = knownChunks();
  ASSERT_EQ(bytes.size(), 230u);
  writeFile(out / "known.flc", bytes);

  const RunResult text = runFlic({"info", "--verbose", out / "known.flc"});
  ASSERT_EQ(text.status, 0) << text.err;
  const std::string lines = squeezed(text.out);
  for (const char* line :
       {"chunks COLOR_256 4 1 chunk 16 bytes\n", " BLACK 13 2 chunks 12 bytes\n",
        " frame headers 3 frames 48 bytes\n", " file header 128 bytes\n",
        " prefix chunk 16 bytes\n", " other (no chunk the reader reads) 10 bytes\n",
        "empty frames 1 of 3 without a chunk"})
    EXPECT_NE(lines.find(line), std::string::npos) << line << " in\n" << text.out;

  // The same from standard input, as JSON.
  const RunResult json = runFlic({"info", "--json", "--verbose", "-"}, out / "known.flc");
  ASSERT_EQ(json.status, 0) << json.err;
  const Json chunks = parseJson(json.out)["chunks"];
  EXPECT_EQ(chunks["kinds"].size(), 2u) << json.out;
  EXPECT_EQ(chunks["kinds"]["COLOR_256"], Json({{"type", 4}, {"count", 1}, {"bytes", 16}}));
  EXPECT_EQ(chunks["kinds"]["BLACK"], Json({{"type", 13}, {"count", 2}, {"bytes", 12}}));
  EXPECT_EQ(chunks["frames"], 3);
  EXPECT_EQ(chunks["frames_without_chunk"], 1);
  EXPECT_EQ(chunks["frame_header_bytes"], 48);
  EXPECT_EQ(chunks["file_header_bytes"], 128);
  EXPECT_EQ(chunks["prefix_bytes"], 16);
  EXPECT_EQ(chunks["other_bytes"], 10);

  // Without --verbose, no chunks.
  const RunResult plain = runFlic({"info", "--json", out / "known.flc"});
  EXPECT_FALSE(parseJson(plain.out).contains("chunks")) << plain.out;
}

// The manifest's chunk_types: "BYTE_RUN(15) x1 COLOR_256(4) x1 PREFIX(0xF100) x1 ...".
// "PSTAMP(18)[stamp 15] x1": a count follows its kind, after any note.
std::map<std::string, int> manifestCounts(const std::string& column) {
  std::map<std::string, int> counts;
  std::istringstream words(column);
  std::string word, kind;
  while (words >> word) {
    if (word.size() > 1 && word[0] == 'x' &&
        word.find_first_not_of("0123456789", 1) == std::string::npos)
      counts[kind] += std::stoi(word.substr(1));
    else if (word.find('(') != std::string::npos)
      kind = word.substr(0, word.find('('));
  }
  return counts;
}

TEST(InfoVerboseCorpus, ChunkCountsMatchTheManifestAndBytesAddUp) {
  if (!corpusPresent()) GTEST_SKIP() << "corpus not found at " << FLIC_CORPUS_DIR;
  int files = 0;
  for (const ManifestRow& row : manifest()) {
    if (row.at("structure_anomalies") != "-") continue;
    const std::string file = row.at("file");
    const RunResult r = runFlic({"info", "--json", "--verbose", corpusPath(file)});
    ASSERT_EQ(r.status, 0) << file << ": " << r.err;
    const Json j = parseJson(r.out);
    const Json& chunks = j["chunks"];
    std::uint64_t total = chunks["frame_header_bytes"].get<std::uint64_t>() +
                          chunks["file_header_bytes"].get<std::uint64_t>() +
                          chunks["prefix_bytes"].get<std::uint64_t>() +
                          chunks["other_bytes"].get<std::uint64_t>();
    std::map<std::string, int> got;
    for (const auto& [name, kind] : chunks["kinds"].items()) {
      got[name] = kind["count"];
      total += kind["bytes"].get<std::uint64_t>();
    }
    EXPECT_EQ(total, j["file_size"].get<std::uint64_t>()) << file;
    std::map<std::string, int> want = manifestCounts(row.at("chunk_types"));
    EXPECT_EQ(chunks["prefix_bytes"] != 0, want.count("PREFIX") == 1) << file;
    std::erase_if(want,
                  [](const auto& kv) { return kv.first == "PREFIX" || kv.first == "prefix-sub"; });
    EXPECT_EQ(got, want) << file << ": " << row.at("chunk_types");
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
