// flic's command line as a whole: the rules between two options of a
// command (one excludes or needs the other), an option given without its
// value or a flag given one, and the lines those rules let through. A
// refusal is told on stderr as the only thing flic says, with status 2,
// before any file is read or written.
#include <gtest/gtest.h>

#include "E2eFixtures.h"

namespace {

// {in}: the sample folder, {out}: the test's output folder.
struct RefusedLine {
  const char* name;
  std::vector<std::string> arguments;
  const char* command;  // the one the message and the pointer to the help name
  const char* message;
};

const RefusedLine kRefused[] = {
    // -y and -n, in every command that writes, whatever their order.
    {.name = "ConvertOverwriteBoth",
     .arguments = {"convert", "-y", "-n", "{in}/anim.flc", "{out}/a.gif"},
     .command = "convert",
     .message = "-y (--overwrite) and -n (--no-overwrite) contradict each other"},
    {.name = "EncodeOverwriteBothLong",
     .arguments = {"encode", "--no-overwrite", "--overwrite", "{in}/anim.flc", "{out}/a.flc"},
     .command = "encode",
     .message = "-y (--overwrite) and -n (--no-overwrite) contradict each other"},
    {.name = "SheetOverwriteBothAsOneWord",
     .arguments = {"sheet", "-ny", "{in}/anim.flc", "{out}/s.png"},
     .command = "sheet",
     .message = "-y (--overwrite) and -n (--no-overwrite) contradict each other"},
    {.name = "RepairOverwriteBoth",
     .arguments = {"repair", "-n", "-y", "{in}/damaged.flc", "{out}/r.flc"},
     .command = "repair",
     .message = "-y (--overwrite) and -n (--no-overwrite) contradict each other"},
    // convert's choices of frames and of frame time.
    {.name = "RangeAndFrames",
     .arguments = {"convert", "--range", "1-2", "--frames", "2", "{in}/anim.flc", "{out}/a.gif"},
     .command = "convert",
     .message = "--frames and --range both choose the frames: give one"},
    {.name = "DelayAndFps",
     .arguments = {"convert", "--delay", "40ms", "--fps", "25", "{in}/anim.flc", "{out}/a.gif"},
     .command = "convert",
     .message = "--fps and --delay both set the frame time: give one"},
    {.name = "DelayAndFpsInABatch",
     .arguments = {"convert", "--to", "gif", "--out-dir", "{out}", "--fps", "25", "--delay", "40ms",
                   "{in}/anim.flc"},
     .command = "convert",
     .message = "--fps and --delay both set the frame time: give one"},
    // encode takes one frame time and one ring-frame choice too.
    {.name = "EncodeFpsAndDelay",
     .arguments = {"encode", "--fps", "25", "--delay", "40ms", "{in}/anim.flc", "{out}/a.flc"},
     .command = "encode",
     .message = "--fps and --delay both set the frame time: give one"},
    {.name = "EncodeLoopAndNoLoop",
     .arguments = {"encode", "--loop", "--no-loop", "{in}/anim.flc", "{out}/a.flc"},
     .command = "encode",
     .message = "--loop and --no-loop contradict each other"},
    // Batches: --to goes with --out-dir and names the format alone.
    {.name = "ToWithoutOutDir",
     .arguments = {"convert", "--to", "gif", "{in}/anim.flc", "{in}/looped.flc"},
     .command = "convert",
     .message = "several files need --to FORMAT and --out-dir DIR"},
    {.name = "ToWithFormat",
     .arguments = {"convert", "--to", "gif", "-f", "gif", "--out-dir", "{out}", "{in}/anim.flc"},
     .command = "convert",
     .message = "several files take --to, not --format"},
    {.name = "OutDirWithoutToForSeveralFiles",
     .arguments = {"convert", "--out-dir", "{out}", "{in}/anim.flc", "{in}/looped.flc",
                   "{in}/still.flc"},
     .command = "convert",
     .message = "several files need --to FORMAT and --out-dir DIR"},
    {.name = "JobsForOneFile",
     .arguments = {"convert", "--jobs", "2", "--out-dir", "{out}", "{in}/anim.flc", "a.gif"},
     .command = "convert",
     .message = "--jobs is for several files with --to and --out-dir"},
    // A value is read before the rules: its own fault is told first.
    {.name = "BadValueBeforeARule",
     .arguments = {"convert", "--range", "1-2", "--frames", "0", "{in}/anim.flc", "{out}/a.gif"},
     .command = "convert",
     .message = "--frames needs a whole number of 1 or more, not '0'"},
    // A flag takes no value; the option's long name is told.
    {.name = "FlagWithValue",
     .arguments = {"info", "--json=yes", "{in}/anim.flc"},
     .command = "info",
     .message = "--json takes no value"},
    {.name = "ShortFlagsLongNameWithValue",
     .arguments = {"convert", "--overwrite=1", "{in}/anim.flc", "{out}/a.gif"},
     .command = "convert",
     .message = "--overwrite takes no value"},
    {.name = "FlicsOwnFlagWithValue",
     .arguments = {"--quiet=x", "info", "{in}/anim.flc"},
     .command = "",
     .message = "--quiet takes no value"},
    {.name = "FlicsOwnFlagWithValueAfterTheCommand",
     .arguments = {"check", "--quiet=no", "{in}/anim.flc"},
     .command = "check",
     .message = "--quiet takes no value"},
    // encode's --loop is a flag, convert's takes a count.
    {.name = "EncodeLoopWithValue",
     .arguments = {"encode", "--loop=2", "{in}/anim.flc", "{out}/a.flc"},
     .command = "encode",
     .message = "--loop takes no value"},
    {.name = "ConvertLoopWithoutValue",
     .arguments = {"convert", "{in}/anim.flc", "{out}/a.gif", "--loop"},
     .command = "convert",
     .message = "--loop needs a value"},
    // The last word is an option that takes a value: there is none.
    {.name = "LongOptionLast",
     .arguments = {"convert", "{in}/anim.flc", "{out}/a.gif", "--frames"},
     .command = "convert",
     .message = "--frames needs a value"},
    {.name = "ShortOptionLast",
     .arguments = {"convert", "{in}/anim.flc", "{out}/a.gif", "-j"},
     .command = "convert",
     .message = "--jobs needs a value"},
    {.name = "ShortOptionLastOfSeveral",
     .arguments = {"convert", "{in}/anim.flc", "{out}/a.gif", "-qj"},
     .command = "convert",
     .message = "--jobs needs a value"},
    {.name = "ThumbnailSizeLast",
     .arguments = {"thumbnail", "{in}/anim.flc", "{out}/t.png", "-s"},
     .command = "thumbnail",
     .message = "--size needs a value"},
    {.name = "FlicsOwnOptionLastAfterTheCommand",
     .arguments = {"info", "{in}/anim.flc", "--module"},
     .command = "info",
     .message = "--module needs a value"},
    {.name = "FlicsOwnOptionAlone",
     .arguments = {"--max-pixels"},
     .command = "",
     .message = "--max-pixels needs a value"},
    // The word after an option is its value, even one that looks like an
    // option.
    {.name = "ValueLooksLikeAnOption",
     .arguments = {"convert", "--frames", "--every", "2", "{in}/anim.flc", "{out}/a.gif"},
     .command = "convert",
     .message = "--frames needs a whole number of 1 or more, not '--every'"},
};

class RefusedLines : public SampleTest, public ::testing::WithParamInterface<RefusedLine> {};

}  // namespace

TEST_P(RefusedLines, SayWhyWithStatus2AndWriteNothing) {
  const RefusedLine& c = GetParam();
  std::vector<std::string> args;
  for (const std::string& a : c.arguments) args.push_back(filled(a, inputFolder(), out.path()));
  const RunResult r = runFlic(args);
  const std::string name =
      std::string(c.command).empty() ? "flic" : "flic " + std::string(c.command);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, name + ": " + c.message + "\nTry '" + name + " --help' for more information.\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(listFolder(out.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedLines, ::testing::ValuesIn(kRefused),
                         [](const auto& p) { return std::string(p.param.name); });

namespace {

// Lines the rules let through: what they write appears.
struct TakenLine {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> written;  // in {out}
};

const TakenLine kTaken[] = {
    {"OverwriteTwice", {"convert", "-y", "--overwrite", "{in}/anim.flc", "{out}/a.gif"}, {"a.gif"}},
    {"FramesAlone", {"convert", "--frames", "2", "{in}/anim.flc", "{out}/a.gif"}, {"a.gif"}},
    {"RangeAndEvery",
     {"convert", "--range", "1-4", "--every", "2", "{in}/anim.flc", "{out}/a.gif"},
     {"a.gif"}},
    {"OutDirForFileOut", {"convert", "--out-dir", "{out}", "{in}/anim.flc", "a.gif"}, {"a.gif"}},
    {"BatchWithJobs",
     {"convert", "--to", "gif", "--out-dir", "{out}", "-j", "2", "{in}/anim.flc",
      "{in}/looped.flc"},
     {"anim.gif", "looped.gif"}},
    {"FormatWithoutTo", {"convert", "-f", "gif", "{in}/anim.flc", "{out}/a.out"}, {"a.out"}},
    {"ValueAttached",
     {"convert", "-j4", "--to=gif", "--out-dir={out}", "{in}/anim.flc"},
     {"anim.gif"}},
    {"FlicsOwnOptionBeforeTheCommand",
     {"--max-pixels", "none", "sheet", "{in}/anim.flc", "{out}/s.png"},
     {"s.png"}},
};

class TakenLines : public SampleTest, public ::testing::WithParamInterface<TakenLine> {};

}  // namespace

TEST_P(TakenLines, Write) {
  const TakenLine& c = GetParam();
  std::vector<std::string> args{"-q"};
  for (const std::string& a : c.arguments) args.push_back(filled(a, inputFolder(), out.path()));
  const RunResult r = runFlic(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(listFolder(out.path()), c.written);
}

INSTANTIATE_TEST_SUITE_P(Cases, TakenLines, ::testing::ValuesIn(kTaken),
                         [](const auto& p) { return std::string(p.param.name); });

// Help and the versions are told whatever the rest of the line breaks of
// the rules between options.
TEST_F(SampleTest, HelpAndVersionComeBeforeTheRules) {
  const RunResult help =
      runFlic({"convert", "--to", "gif", "--fps", "25", "--delay", "40ms", "-h"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.out.rfind("usage: flic convert ", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  const RunResult version = runFlic({"sheet", "-y", "-n", "--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out.rfind("flic ", 0), 0u) << version.out;
}
