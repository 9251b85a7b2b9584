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
