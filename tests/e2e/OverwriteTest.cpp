// Writing over what is there: through a symbolic link the link stays and
// its target gets the new content; a replaced file keeps its mode (and its
// owner where allowed); nothing but the output is left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "E2eFixtures.h"

namespace {

struct OverwriteCase {
  const char* name;
  const char* link;    // the name given to flic: a link, or empty for the file itself
  const char* target;  // what the link points at (relative to the output folder)
  mode_t mode;         // the mode of an existing target, or 0 for none
  bool otherOwner;     // the target belongs to another user (needs root)
};

const OverwriteCase kOverwrites[] = {
    {"Mode600", "", "a.gif", 0600, false},
    {"Mode444", "", "a.gif", 0444, false},
    {"ThroughALink", "link.gif", "real/a.gif", 0640, false},
    {"ThroughALinkToALink", "link.gif", "link2.gif", 0600, false},
    {"ThroughADanglingLink", "link.gif", "real/new.gif", 0, false},
    {"OfAnotherOwner", "", "a.gif", 0644, true},
};

class Overwrite : public SampleTest, public ::testing::WithParamInterface<OverwriteCase> {};

}  // namespace

TEST_P(Overwrite, WritesThroughAndKeepsTheMode) {
  const OverwriteCase& c = GetParam();
  if (c.otherOwner && geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  mkdir((out / "real").c_str(), 0755);
  // The file finally written: link2.gif leads on to real/a.gif.
  std::string finalTarget = c.target;
  if (finalTarget == "link2.gif") {
    ASSERT_EQ(symlink("real/a.gif", (out / "link2.gif").c_str()), 0);
    finalTarget = "real/a.gif";
  }
  if (c.mode != 0) {
    writeFile(out / finalTarget, {'o', 'l', 'd'});
    ASSERT_EQ(chmod((out / finalTarget).c_str(), c.mode), 0);
    if (c.otherOwner) {
      ASSERT_EQ(chown((out / finalTarget).c_str(), 65534, 65534), 0);
    }
  }
  const std::string given = *c.link != '\0' ? out / c.link : out / c.target;
  if (*c.link != '\0') {
    ASSERT_EQ(symlink(c.target, given.c_str()), 0);
  }

  const RunResult r = runFlic({"convert", "-q", "-y", input("anim.flc"), given});
  ASSERT_EQ(r.status, 0) << r.err;

  struct stat link {};
  ASSERT_EQ(lstat(given.c_str(), &link), 0);
  EXPECT_EQ(S_ISLNK(link.st_mode), *c.link != '\0') << "the link was replaced";
  struct stat written {};
  ASSERT_EQ(stat((out / finalTarget).c_str(), &written), 0);
  EXPECT_TRUE(S_ISREG(written.st_mode));
  EXPECT_EQ(written.st_mode & 07777, c.mode != 0 ? c.mode : (0666 & ~[] {
              const mode_t mask = umask(0);
              umask(mask);
              return mask;
            }()));
  if (c.otherOwner) {
    EXPECT_EQ(written.st_uid, 65534u);
  }
  EXPECT_EQ(readGif(out / finalTarget).images.size(), 4u);  // the new content
  // No temporary file beside the link or the target.
  for (const std::string& place : {out.path(), out / "real"})
    for (const std::string& name : listFolder(place)) EXPECT_NE(name[0], '.') << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Overwrite, ::testing::ValuesIn(kOverwrites),
                         [](const auto& p) { return std::string(p.param.name); });

// What flic does with outputs that exist, for one file, a numbered PNG
// sequence and a batch: -y replaces, -n keeps (status 0), and without
// either it asks on a terminal and refuses off one, naming -y.
namespace {

enum class Target { single, sequence, batch };
enum class Asked { no, answersYes, answersNo };

struct RuleCase {
  const char* name;
  std::vector<std::string> flags;
  Asked asked;  // no: run off a terminal
  int status;
  bool replaced;        // the existing outputs hold the new conversion
  bool othersWritten;   // the outputs that did not exist are made (a sequence's
                        // frames only with the rest of the sequence)
  const char* message;  // on stderr, or on the terminal; {it} and { them} as
                        // for one file or for several
};

const RuleCase kRules[] = {
    {"Yes", {"-y"}, Asked::no, 0, true, true, ""},
    {"LongYes", {"--overwrite"}, Asked::no, 0, true, true, ""},
    {"No", {"-n"}, Asked::no, 0, false, true, "; left as "},
    {"LongNo", {"--no-overwrite"}, Asked::no, 0, false, true, "(--no-overwrite)"},
    {"OffATerminal",
     {},
     Asked::no,
     1,
     false,
     false,
     "; give -y (--overwrite) to replace {it}, or -n (--no-overwrite) to keep {it}"},
    {"AnsweredYes", {}, Asked::answersYes, 0, true, true, ". Overwrite{ them}? [y/N] "},
    {"AnsweredNo", {}, Asked::answersNo, 1, false, true, "; not overwritten"},
};

struct TargetCase {
  const char* name;
  Target target;
};

const TargetCase kTargets[] = {
    {"OneFile", Target::single}, {"Sequence", Target::sequence}, {"Batch", Target::batch}};

class OverwriteRule : public SampleTest,
                      public ::testing::WithParamInterface<std::tuple<TargetCase, RuleCase>> {};

const std::vector<std::uint8_t> kOld{'o', 'l', 'd'};

}  // namespace

TEST_P(OverwriteRule, ReplacesOnlyWhenAllowed) {
  const Target target = std::get<0>(GetParam()).target;
  const RuleCase& c = std::get<1>(GetParam());
  // What exists before (old bytes) and what the run would add.
  std::vector<std::string> existing;
  std::vector<std::string> added;
  std::vector<std::string> command{FLIC_EXE, "convert"};
  command.insert(command.end(), c.flags.begin(), c.flags.end());
  switch (target) {
    case Target::single:
      existing = {out / "a.gif"};
      command.insert(command.end(), {input("anim.flc"), out / "a.gif"});
      break;
    case Target::sequence:  // 3 of the 6 frames exist
      existing = {out / "f01.png", out / "f02.png", out / "f03.png"};
      added = {out / "f04.png", out / "f05.png", out / "f06.png"};
      command.insert(command.end(), {input("anim.flc"), out / "f%02d.png"});
      break;
    case Target::batch:
      existing = {out / "anim.gif"};
      added = {out / "looped.gif"};
      command.insert(command.end(), {"--to", "gif", "--out-dir", out.path(), input("anim.flc"),
                                     input("looped.flc")});
      break;
  }
  for (const std::string& file : existing) writeFile(file, kOld);

  const RunResult r =
      c.asked == Asked::no
          ? run(command)
          : runOnTerminal(command, "[y/N] ", c.asked == Asked::answersYes ? "y\n" : "n\n");
  const std::string said = r.err + r.out;  // the terminal shows both
  EXPECT_EQ(r.status, c.status) << said;
  const bool several = existing.size() > 1;
  std::string message = c.message;
  for (const auto& [field, value] :
       {std::pair<std::string, std::string>{"{it}", several ? "them" : "it"},
        {"{ them}", several ? " them" : ""}})
    for (std::size_t at = message.find(field); at != std::string::npos; at = message.find(field))
      message.replace(at, field.size(), value);
  EXPECT_NE(said.find(message), std::string::npos) << "wanted: " << message << "\n" << said;
  for (const std::string& file : existing)
    EXPECT_EQ(readFile(file) != kOld, c.replaced) << file << "\n" << said;
  const bool othersWritten = c.othersWritten && (target != Target::sequence || c.replaced);
  for (const std::string& file : added) EXPECT_EQ(fileExists(file), othersWritten) << file;
  if (c.replaced) {
    if (target == Target::sequence)
      EXPECT_EQ(readPng(existing.front()).width, sampleNamed("anim.flc").width);
    else
      EXPECT_EQ(readGif(existing.front()).images.size(), 4u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OverwriteRule,
                         ::testing::Combine(::testing::ValuesIn(kTargets),
                                            ::testing::ValuesIn(kRules)),
                         [](const auto& p) {
                           return std::string(std::get<0>(p.param).name) +
                                  std::get<1>(p.param).name;
                         });

TEST_F(SampleTest, OverwriteAndNoOverwriteContradict) {
  writeFile(out / "a.gif", kOld);
  const RunResult r = runFlic({"convert", "-y", "-n", input("anim.flc"), out / "a.gif"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("-y (--overwrite) and -n (--no-overwrite) contradict each other"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(readFile(out / "a.gif"), kOld);
}

// An output that is one of the inputs is refused before anything is
// read, -y or not: by name, through a link, as a file of a sequence, and
// in a batch (where nothing is converted).
namespace {

struct SameFileCase {
  const char* name;
  const char* input;                   // written with anim.flc's bytes, in the output folder
  const char* link;                    // a link made to the input, or empty
  std::vector<std::string> arguments;  // {IN}, {LINK}, {OUT} stand for the paths
  const char* refused;                 // the output named in the message
};

const SameFileCase kSameFiles[] = {
    {"ByName", "in.flc", "", {"-f", "gif", "{IN}", "{IN}"}, "in.flc"},
    {"ByNameWithYes", "in.flc", "", {"-y", "-f", "gif", "{IN}", "{IN}"}, "in.flc"},
    {"ThroughALink", "in.flc", "link.gif", {"-y", "{IN}", "{LINK}"}, "link.gif"},
    {"InASequence", "f2.png", "", {"-y", "{IN}", "{OUT}/f%d.png"}, "f2.png"},
    {"InABatch",
     "anim.gif",
     "",
     {"-y", "--to", "gif", "--out-dir", "{OUT}", "{SAMPLE}", "{IN}"},
     "anim.gif"},
    {"InABatchThroughALink",
     "in.flc",
     "sub/in.gif",
     {"-y", "--to", "gif", "--out-dir", "{OUT}/sub", "{SAMPLE}", "{IN}"},
     "sub/in.gif"},
};

class SameFile : public SampleTest, public ::testing::WithParamInterface<SameFileCase> {};

}  // namespace

TEST_P(SameFile, IsRefusedAndLeftAsItIs) {
  const SameFileCase& c = GetParam();
  mkdir((out / "sub").c_str(), 0755);
  const std::string in = out / c.input;
  const std::vector<std::uint8_t> bytes = sampleNamed("anim.flc").bytes;
  writeFile(in, bytes);
  if (*c.link != '\0') {
    ASSERT_EQ(symlink(in.c_str(), (out / c.link).c_str()), 0);
  }
  std::vector<std::string> arguments{"convert"};
  for (std::string word : c.arguments) {
    for (const auto& [field, value] : {std::pair<std::string, std::string>{"{IN}", in},
                                       {"{LINK}", out / c.link},
                                       {"{OUT}", out.path()},
                                       {"{SAMPLE}", input("looped.flc")}})
      if (const std::size_t at = word.find(field); at != std::string::npos)
        word.replace(at, field.size(), value);
    arguments.push_back(word);
  }
  const std::vector<std::string> before = listFolder(out.path());
  const RunResult r = runFlic(arguments);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("cannot write " + (out / c.refused) + ": it is the input file " + in),
            std::string::npos)
      << r.err;
  EXPECT_EQ(readFile(in), bytes);
  EXPECT_EQ(listFolder(out.path()), before) << "something was written";
  EXPECT_TRUE(listFolder(out / "sub").empty() || *c.link != '\0') << "something was written";
}

INSTANTIATE_TEST_SUITE_P(Cases, SameFile, ::testing::ValuesIn(kSameFiles),
                         [](const auto& p) { return std::string(p.param.name); });

// The contact sheet follows the same rule.
TEST_F(SampleTest, SheetReplacesOnlyWithOverwrite) {
  writeFile(out / "s.png", kOld);
  const RunResult refused = runFlic({"sheet", input("anim.flc"), out / "s.png"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("s.png exists; give -y (--overwrite)"), std::string::npos)
      << refused.err;
  const RunResult kept = runFlic({"sheet", "-n", input("anim.flc"), out / "s.png"});
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(readFile(out / "s.png"), kOld);
  const RunResult replaced = runFlic({"sheet", "-q", "-y", input("anim.flc"), out / "s.png"});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_GT(readPng(out / "s.png").width, 0u);
}
