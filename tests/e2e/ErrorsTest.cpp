// How flic fails: wrong usage (status 2), files it cannot read or outputs
// it cannot write (1), damaged frames (3) - each with its message, and
// never a half-written output.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "E2eFixtures.h"

namespace {

// Arguments use {in} for the sample folder and {out} for the output folder.
struct FailureCase {
  // Becomes the last part of the test's name, where gtest accepts only letters, digits and
  // underscores and wants no duplicates in the table.
  const char* name;
  // Empty for NoCommand, which runs flic with no arguments at all.
  std::vector<std::string> arguments;
  int status;
  // These go through fill() with the same folders as the arguments, so a message can quote a full
  // path. A text that ends in \n also pins where the message stops.
  std::vector<std::string> messages;  // each must appear on stderr
};

// Rows with the same option can differ in status by the input: --frame 4 is wrong usage (2) on
// looped.flc, which has 3 frames, but a damaged-file error (3) on damaged.flc, where frame 3 fails
// before frame 4 is reached. Paths outside {in} and {out} are passed on as they stand, so nothing
// checks those places for leftovers.
const FailureCase kFailures[] = {
    {"NoCommand", {}, 2, {"usage: flic"}},
    {"UnknownCommand", {"play", "{in}/looped.flc"}, 2, {"unknown command 'play'", "--help"}},
    {"UnknownOption", {"info", "--colour", "{in}/looped.flc"}, 2, {"unknown option '--colour'"}},
    {"OptionOfAnotherCommand",
     {"info", "--frames", "3", "{in}/looped.flc"},
     2,
     {"--frames is an option of 'flic convert'"}},
    {"MissingValue",
     {"convert", "{in}/looped.flc", "{out}/a.gif", "--frames"},
     2,
     {"--frames needs a value"}},
    {"ZeroFrames",
     {"convert", "--frames", "0", "{in}/looped.flc", "{out}/a.gif"},
     2,
     {"--frames needs a whole number of 1 or more, not '0'"}},
    {"BadScale", {"sheet", "--scale", "big", "{in}/looped.flc", "{out}/s.png"}, 2, {"--scale"}},
    {"InfoWithoutFile", {"info"}, 2, {"flic info: needs at least one FILE; given none\n"}},
    {"ConvertWithoutOut",
     {"convert", "{in}/looped.flc"},
     2,
     {"flic convert: needs FILE and OUT; given 1 argument: '{in}/looped.flc'\n"}},
    {"ConvertWithThreeOperands",
     {"convert", "{in}/looped.flc", "a.gif", "b.gif"},
     2,
     {"needs FILE and OUT; given 3 arguments: '{in}/looped.flc' 'a.gif' 'b.gif'"}},
    {"OptionBeforeTheCommand",
     {"-v", "info", "{in}/looped.flc"},
     2,
     {"flic: unknown option '-v'\nTry 'flic --help'"}},
    {"CommandOptionBeforeTheCommand",
     {"--json", "info", "{in}/looped.flc"},
     2,
     {"flic: --json is an option of 'flic info'; put it after the command"}},
    {"EmptyValue",
     {"convert", "--format=", "{in}/looped.flc", "-"},
     2,
     {"flic convert: --format needs a value"}},
    {"EmptyModulePath",
     {"--module=", "info", "{in}/looped.flc"},
     2,
     {"flic: --module needs a path"}},
    {"FlagWithValue", {"info", "--json=yes", "{in}/looped.flc"}, 2, {"--json takes no value"}},
    {"UnknownFormat",
     {"convert", "--format", "bmp", "{in}/looped.flc", "-"},
     2,
     {"--format bmp: the formats are gif, apng, webp, mp4, webm, png or rgb"}},
    {"UnknownExtension",
     {"convert", "{in}/looped.flc", "{out}/a.bmp"},
     2,
     {"cannot tell the output format", "use .gif, .png, .apng, .webp, .mp4, .webm or .rgb"}},
    {"FrameOutOfRange",
     {"convert", "--frame", "4", "{in}/looped.flc", "{out}/a.png"},
     2,
     {"--frame 4:", "has 3 frames"}},
    {"FramesForOnePng", {"convert", "--frames", "2", "{in}/looped.flc", "{out}/a.png"}, 2, {"%d"}},
    {"FrameForGif", {"convert", "--frame", "2", "{in}/looped.flc", "{out}/a.gif"}, 2, {"--frame"}},
    {"BadPattern", {"convert", "{in}/looped.flc", "{out}/%s.png"}, 2, {"%d or %0Nd"}},
    {"RangeBackwards",
     {"convert", "--range", "3-2", "{in}/looped.flc", "{out}/a.gif"},
     2,
     {"the last frame comes before the first"}},
    {"RangeFromZero",
     {"convert", "--range", "0-2", "{in}/looped.flc", "{out}/a.gif"},
     2,
     {"--range needs FIRST-LAST or FIRST-"}},
    {"RangeNotARange",
     {"convert", "--range", "7", "{in}/looped.flc", "{out}/a.gif"},
     2,
     {"--range needs FIRST-LAST or FIRST-"}},
    {"RangeOpenPastTheEnd",
     {"convert", "--range", "4-", "{in}/looped.flc", "{out}/a.gif"},
     2,
     {"the file has only 3 frames"}},
    {"RangeAndFrames",
     {"convert", "--range", "1-2", "--frames", "2", "{in}/looped.flc", "{out}/a.gif"},
     2,
     {"--frames and --range"}},
    {"RangeForOnePng",
     {"convert", "--range", "1-2", "{in}/looped.flc", "{out}/a.png"},
     2,
     {"--animated"}},
    {"QualityForGif",
     {"convert", "--quality", "80", "{in}/looped.flc", "{out}/a.gif"},
     2,
     {"--quality is for .webp"}},
    {"CrfOutOfBounds",
     {"convert", "--crf", "70", "{in}/looped.flc", "{out}/a.mp4"},
     2,
     {"--crf needs a whole number from 0 to 63"}},
    {"FractionalVideoScale",
     {"convert", "--scale", "1.5", "{in}/looped.flc", "{out}/a.mp4"},
     2,
     {"--scale needs a whole number from 1 to 16"}},
    {"AnimatedForGif",
     {"convert", "--animated", "{in}/looped.flc", "{out}/a.gif"},
     2,
     {"--animated is for .png"}},
    {"SeveralFilesWithoutOutDir",
     {"convert", "--to", "gif", "{in}/looped.flc", "{in}/anim.flc"},
     2,
     {"--out-dir DIR"}},
    {"SeveralFilesWithoutTo",
     {"convert", "{in}/looped.flc", "{in}/anim.flc", "{out}/x.gif"},
     2,
     {"given 3 arguments", "several files need --to FORMAT and --out-dir DIR"}},
    {"BatchNamesCollide",
     {"convert", "--to", "gif", "--out-dir", "{out}", "{in}/anim.flc", "{in}/./anim.flc"},
     2,
     {"would both be written to {out}/anim.flc.gif"}},
    {"BatchToUnknownFormat",
     {"convert", "--to", "bmp", "--out-dir", "{out}", "{in}/anim.flc"},
     2,
     {"cannot write 'bmp'"}},
    {"CompressionAboveNine",
     {"convert", "--compression", "10", "{in}/looped.flc", "{out}/%d.png"},
     2,
     {"--compression needs a level from 0 to 9, not '10'"}},
    {"CompressionForGif",
     {"convert", "--compression", "9", "{in}/looped.flc", "{out}/a.gif"},
     2,
     {"--compression sets the zlib level of PNG output"}},
    {"SheetNotPng", {"sheet", "{in}/looped.flc", "{out}/s.gif"}, 2, {"a contact sheet is a .png"}},
    {"MissingFile",
     {"convert", "{in}/nothing.flc", "{out}/a.gif"},
     1,
     {"{in}/nothing.flc: No such file or directory"}},
    {"FolderAsFile", {"info", "{in}"}, 1, {"{in}: Is a directory"}},
    {"NotFlic",
     {"convert", "{in}/not-flic.txt", "{out}/a.gif"},
     1,
     {"{in}/not-flic.txt: not a FLIC file"}},
    {"CutInsideTheHeader",
     {"convert", "{in}/cut-header.flc", "{out}/a.rgb"},
     1,
     {"{in}/cut-header.flc: the reader module cannot open it"}},
    {"EmptyImage",
     {"convert", "{in}/empty-image.flc", "{out}/a.gif"},
     1,
     {"{in}/empty-image.flc: the image is empty"}},
    {"NoStamp",
     {"convert", "--stamp", "{in}/looped.flc", "{out}/a.png"},
     1,
     {"{in}/looped.flc has no postage stamp"}},
    {"OutputFolderMissing",
     {"convert", "{in}/looped.flc", "{out}/no/such/a.gif"},
     1,
     {"cannot write {out}/no/such/a.gif: No such file or directory"}},
    {"OutputFolderIsAFile",
     {"convert", "{in}/looped.flc", "{in}/looped.flc/a.png"},
     1,
     {"cannot write {in}/looped.flc/a.png: Not a directory"}},
    // sysfs refuses new files even to root.
    {"OutputFolderNotWritable",
     {"convert", "{in}/looped.flc", "/sys/a.gif"},
     1,
     {"cannot write /sys/a.gif: Permission denied"}},
    {"OutputIsAFolder",
     {"convert", "{in}/looped.flc", "{out}/taken.rgb"},
     1,
     {"cannot write {out}/taken.rgb: Is a directory"}},
    {"ModuleMissing",
     {"--module", "{in}/none.so", "info", "{in}/looped.flc"},
     1,
     {"cannot load the reader module {in}/none.so"}},
    {"ModuleNotAModule",
     {"--module", "{in}/not-flic.txt", "info", "{in}/looped.flc"},
     1,
     {"cannot load the reader module"}},
    {"DamagedFirstFrame",
     {"convert", "{in}/damaged-first.flc", "{out}/a.gif"},
     3,
     {"{in}/damaged-first.flc: frame 1 is damaged"}},
    {"DamagedBeforeThePngFrame",
     {"convert", "--frame", "4", "{in}/damaged.flc", "{out}/a.png"},
     3,
     {"frame 3 is damaged", "nothing written"}},
};

// Replaces every {in}, then every {out}, in its own copy of the text, so the table rows stay
// unfilled. With out as /tmp/x, "{out}/a.gif" becomes "/tmp/x/a.gif"; a text without placeholders
// comes back unchanged.
std::string fill(std::string text, const std::string& in, const std::string& out) {
  // The first pair spells out its type so that the second can be a bare brace list. After a
  // replacement the search resumes where the value begins, not after it: an empty value, as the
  // summary test passes for {in}, skips nothing, but a value must not contain its own key or the
  // loop would not end.
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{in}", in}, {"{out}", out}})
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
      text.replace(at, key.size(), value);
  return text;
}

// SampleTest brings the gtest base class and the folders, so the parameter comes from
// WithParamInterface; TestWithParam would add a second ::testing::Test base.
class Failure : public SampleTest, public ::testing::WithParamInterface<FailureCase> {};

}  // namespace

// Fills the placeholders of one row, runs flic once, then checks status, messages, standard output
// and both folders. The checks are all EXPECTs, so one run reports every mismatch of its row.
TEST_P(Failure, ExitsWithItsStatusAndMessageAndLeavesNoOutput) {
  // Made for every row, though only OutputIsAFolder writes to it. The other rows therefore expect
  // it as the one entry of the output folder.
  mkdir((out / "taken.rgb").c_str(), 0755);  // a folder where an output would go
  std::vector<std::string> arguments;
  for (const std::string& a : GetParam().arguments)
    arguments.push_back(fill(a, inputFolder(), out.path()));
  const RunResult r = runFlic(arguments);
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  // Each text may stand anywhere on stderr; neither their order nor what surrounds them is
  // checked.
  for (const std::string& message : GetParam().messages)
    EXPECT_NE(r.err.find(fill(message, inputFolder(), out.path())), std::string::npos)
        << "'" << fill(message, inputFolder(), out.path()) << "' not in: " << r.err;
  // Matters most for the rows whose output is "-": a refused conversion must not send part of an
  // image down the pipe.
  EXPECT_EQ(r.out, "");
  // Compares the whole listing instead of looking for the output's name, so a leftover under some
  // other name fails too.
  EXPECT_EQ(listFolder(out.path()), std::vector<std::string>{"taken.rgb"});
  // The folder in the output's place must not have received a file either.
  EXPECT_TRUE(listFolder(out / "taken.rgb").empty());
}

// Names each test after its row instead of its index, so a failure reads as BadScale and a filter
// on it survives new rows.
INSTANTIATE_TEST_SUITE_P(Cases, Failure, ::testing::ValuesIn(kFailures),
                         [](const auto& p) { return std::string(p.param.name); });

// The counterpart of OutputFolderNotWritable for an ordinary folder. It stands outside the table
// because it has to change the folder's mode around the run and cannot work as root.
TEST_F(SampleTest, ReadOnlyOutputFolderIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "running as root, which writes through folder permissions";
  // Listing and entering stay allowed; only creating entries is refused.
  chmod(out.path().c_str(), 0555);
  const RunResult r = runFlic({"convert", input("looped.flc"), out / "a.gif"});
  // Write permission comes back before the checks, since deleting an entry from a folder needs it
  // and a file left by the run could not be removed otherwise.
  chmod(out.path().c_str(), 0755);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write " + (out / "a.gif") + ": Permission denied"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(listFolder(out.path()).empty());
}

// ---- damaged frames: the frames before them, complete ----

namespace {

struct DamageCase {
  const char* name;
  // Used twice: as a name in the sample folder and as the key of the sample's model.
  const char* file;
  // Its form selects the check: an ending of .gif, a % for a PNG series, anything else as raw RGB.
  const char* output;
  // Also the exact number of frames the raw run must deliver.
  std::uint32_t framesBefore;
  // Counted from 1, as in flic's messages: two good frames put the damage at 3.
  std::uint32_t damagedFrame;
};

// Unlike the damaged rows of kFailures, these have good frames to keep, so status 3 comes with an
// output. A row with a % pattern has to give exactly 01.png and 02.png, because the test spells
// out that listing.
const DamageCase kDamage[] = {
    {"GifOfBadFrameType", "damaged.flc", "a.gif", 2, 3},
    {"RgbOfBadFrameType", "damaged.flc", "a.rgb", 2, 3},
    {"PngSeriesOfBadFrameType", "damaged.flc", "%02d.png", 2, 3},

};

class Damage : public SampleTest, public ::testing::WithParamInterface<DamageCase> {};

}  // namespace

// Runs flic twice on the same file: once for the output under test, once for raw RGB on standard
// output. The raw frames are checked against the model first and then serve as the reference for
// the other formats.
TEST_P(Damage, OutputKeepsTheFramesBeforeAndNamesTheFrame) {
  const DamageCase& c = GetParam();
  const Sample& s = sampleNamed(c.file);
  const RunResult r = runFlic({"convert", input(c.file), out / c.output});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find(input(c.file) + ": frame " + std::to_string(c.damagedFrame) + " is damaged"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("holds the " + std::to_string(c.framesBefore) + " frames before it"),
            std::string::npos)
      << r.err;

  // Every frame before the damage as raw RGB; the other outputs must show them.
  const RunResult rgb = runFlic({"convert", "-q", input(c.file), "-"});
  // Neither -q nor writing to standard output changes the status of a damaged file.
  EXPECT_EQ(rgb.status, 3);
  // Three bytes a pixel; an 8 x 4 picture would take 96 bytes a frame. Widening the width first
  // makes the whole product a std::size_t.
  const auto frames = splitFrames(rgb.out, std::size_t{s.width} * s.height * 3);
  // An ASSERT, because the code below indexes frames and would read past its end if one were
  // absent.
  ASSERT_EQ(frames.size(), c.framesBefore);
  // A remainder would be the start of a frame that was never completed.
  EXPECT_EQ(rgb.out.size() % (std::size_t{s.width} * s.height * 3), 0u);
  // k counts from 1 and frames from 0. The model may know fewer frames than were written, but must
  // not know more than framesBefore.
  for (std::uint32_t k = 1; k <= s.frameCount(); ++k)  // the frames the model knows
    EXPECT_TRUE(frames[k - 1] == s.rgb(k)) << "frame " << k;

  const std::string output = c.output;
  // The length test comes first because size() - 4 would wrap around for a shorter name and substr
  // would throw. For "a.gif" the last four characters start at 1.
  if (output.size() > 4 && output.substr(output.size() - 4) == ".gif") {
    // The expected images are built from the frames of the raw run, not from the whole file.
    expectGifShows(readGif(out / c.output), expectedGif(frames), exactDuration(s));
  } else if (output.find('%') != std::string::npos) {
    // The exact listing also rules out a 03.png for the damaged frame.
    EXPECT_EQ(listFolder(out.path()), (std::vector<std::string>{"01.png", "02.png"}));
    // frames[1] is frame 2, the last one before the damage.
    EXPECT_TRUE(readPng(out / "02.png").rgb == frames[1]);
  } else {
    // Only the length is compared here; the pixels were checked in the raw run above.
    EXPECT_EQ(readFile(out / c.output).size(), rgb.out.size());
  }
}

// The prefix Cases can be used again because the fixture's name keeps the suites apart.
INSTANTIATE_TEST_SUITE_P(Cases, Damage, ::testing::ValuesIn(kDamage),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- help and version ----

namespace {
// Needs no sample or output folder, so it uses plain TestWithParam. The parameter is the command,
// or "" for flic itself.
class Help : public ::testing::TestWithParam<const char*> {};
}  // namespace

TEST_P(Help, EveryCommandHasHelpOnStandardOutput) {
  const std::string command = GetParam();
  // The empty command is left out of the call, as passing it on would hand flic an empty argument.
  const RunResult r = command.empty() ? runFlic({"--help"}) : runFlic({command, "--help"});
  EXPECT_EQ(r.status, 0);
  // Looks for "usage: flic" alone or, for info, "usage: flic info".
  EXPECT_NE(r.out.find("usage: flic" + (command.empty() ? "" : " " + command)), std::string::npos)
      << r.out;
  // Help that was asked for is no error. Without a command the same usage text goes to stderr with
  // status 2, as NoCommand checks.
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Commands, Help,
                         ::testing::Values("", "info", "convert", "sheet", "check", "encode"),
                         [](const auto& p) {
                           // gtest rejects an empty test name, so the "" parameter is shown as
                           // flic.
                           return std::string(*p.param == '\0' ? "flic" : p.param);
                         });

TEST(Version, NamesFlicAndTheModule) {
  const RunResult r = runFlic({"--version"});
  EXPECT_EQ(r.status, 0);
  // The number is spelled out, so it has to change together with the one flic prints.
  EXPECT_NE(r.out.find("flic 7.0.0.36"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("VORN Image File Service, VORN Image File Reader"), std::string::npos)
      << r.out;
}

// The summary counts what was written: frames in, images out, time.
namespace {

struct SummaryCase {
  const char* name;
  // Placed between the command and the input file.
  std::vector<std::string> options;
  const char* file;
  // A name or a PNG pattern inside the output folder.
  const char* output;
  const char* summary;  // after "flic: FILE: ", before the end of the line
};

// Frames and images are counted apart: the 6 frames of anim.flc make 4 GIF images because equal
// neighbours merge, yet 6 PNG files. The stamp's 50 frames at 0.05 s last 2.50 s and merge into
// one image, which also tests the singular. In "100%%.png" the doubled % stands for one literal %,
// so a single picture named 100%.png is written.
const SummaryCase kSummaries[] = {
    {"Gif", {}, "looped.flc", "a.gif", "3 frames (0.15 s) written to {out}/a.gif as 3 GIF images"},
    {"GifMergesRepeats",
     {},
     "anim.flc",
     "a.gif",
     "6 frames (0.40 s) written to {out}/a.gif as 4 GIF images"},
    {"StampIsOneImage",
     {"--stamp", "--frames", "50"},
     "stamp.flc",
     "a.gif",
     "50 frames (2.50 s) of the postage stamp written to {out}/a.gif as 1 GIF image"},
    {"Rgb", {}, "anim.fli", "a.rgb", "6 frames (0.43 s) written to {out}/a.rgb"},
    {"PngSeries",
     {},
     "anim.flc",
     "%d.png",
     "6 frames (0.40 s) written to {out}/%d.png as 6 PNG files"},
    {"OnePng", {"--frame", "2"}, "looped.flc", "a.png", "frame 2 written to {out}/a.png"},
    {"OnePngWithPercent", {}, "looped.flc", "100%%.png", "frame 1 written to {out}/100%.png"},
};

class Summary : public SampleTest, public ::testing::WithParamInterface<SummaryCase> {};

}  // namespace

// Builds the command line as convert, options, input, output, and compares all of stderr with one
// expected line.
TEST_P(Summary, CountsWhatWasWritten) {
  const SummaryCase& c = GetParam();
  std::vector<std::string> arguments{"convert"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  arguments.insert(arguments.end(), {input(c.file), out / c.output});
  const RunResult r = runFlic(arguments);
  // Stops here on failure, since stderr would then hold an error instead of a summary.
  ASSERT_EQ(r.status, 0) << r.err;
  // Equality, not a search: a further warning or a second line fails the test. The summaries
  // contain no {in}, so fill() gets an empty string for it.
  EXPECT_EQ(r.err,
            "flic: " + input(c.file) + ": " + fill(std::string(c.summary), "", out.path()) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, Summary, ::testing::ValuesIn(kSummaries),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(SampleTest, SummaryOnStderrUnlessQuiet) {
  const RunResult loud = runFlic({"convert", input("looped.flc"), out / "a.gif"});
  EXPECT_EQ(loud.status, 0);
  // stderr is a pipe here: no progress bar, no carriage return.
  EXPECT_EQ(loud.err.find('\r'), std::string::npos);
  EXPECT_NE(loud.err, "");
  // A fresh output name keeps this run from meeting the file the first one wrote.
  const RunResult quiet = runFlic({"convert", "--quiet", input("looped.flc"), out / "b.gif"});
  EXPECT_EQ(quiet.status, 0);
  // Quiet means nothing at all on stderr when the run succeeds.
  EXPECT_EQ(quiet.err, "");
}
