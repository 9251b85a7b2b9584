// flic's option table and parser: every option lands in its own
// command's struct, with the type that command gives it, and every rule
// between two options names options of its own command.
#include <gtest/gtest.h>

#include <map>
#include <type_traits>

#include "tools/cli/Cli.h"

namespace {

CommandLine parse(const std::vector<std::string>& words) {
  std::vector<const char*> argv{"flic"};
  for (const std::string& word : words) argv.push_back(word.c_str());
  return parseArguments(static_cast<int>(argv.size()), argv.data());
}

// A value each kind of option takes.
const std::map<std::string, std::string> kSampleValues = {
    {"PATH", "module.so"},
    {"N", "2"},
    {"K", "3"},
    {"A-B", "2-4"},
    {"FORMAT", "gif"},
    {"Q", "50"},
    {"X", "0.5"},
    {"RATE", "25"},
    {"TIME", "40ms"},
    {"INDEX", "7"},
    {"LEVEL", "9"},
    {"DIR", "folder"},
    {"X:Y", "5:6"},
    {"NAME", "compatible"},
};

std::vector<std::string> given(const OptionSpec& option) {
  std::vector<std::string> words{longNameOf(option.names)};
  if (!option.valueName.empty()) {
    const auto sample = kSampleValues.find(option.valueName);
    if (sample == kSampleValues.end()) {
      ADD_FAILURE() << option.names << ": no sample value for " << option.valueName;
      return words;
    }
    words.push_back(sample->second);
  }
  return words;
}

const OptionSpec* optionOf(const CommandSpec& command, const std::string& longName) {
  for (const OptionSpec& option : command.options)
    if (longNameOf(option.names) == longName) return &option;
  return nullptr;
}

}  // namespace

// Each option of each command (and flic's own, given to each command) is
// read into the struct that command runs with.
TEST(OptionTable, EveryOptionIsReadIntoItsCommandsOptions) {
  const CommandSpec& flic = *findCommand("");
  for (const CommandSpec& command : commandTable()) {
    if (command.name.empty()) continue;
    std::vector<const OptionSpec*> options;
    for (const OptionSpec& option : flic.options) options.push_back(&option);
    for (const OptionSpec& option : command.options) options.push_back(&option);
    for (const OptionSpec* option : options) {
      std::vector<std::string> words{command.name};
      for (const std::string& word : given(*option)) words.push_back(word);
      for (const OptionRule& rule : option->rules) {
        const OptionSpec* needed = optionOf(command, rule.other);
        if (rule.kind != OptionRule::Kind::needs || needed == nullptr) continue;
        for (const std::string& word : given(*needed)) words.push_back(word);
      }
      try {
        const CommandLine line = parse(words);
        EXPECT_EQ(line.command, command.name);
        EXPECT_EQ(line.options.index(), command.run.options().index())
            << command.name << " " << option->names;
      } catch (const std::exception& error) {
        ADD_FAILURE() << command.name << " " << option->names << ": " << error.what();
      }
    }
  }
}

// A rule's other option is one of the same command's: a rule naming an
// option that does not exist there could never be broken.
TEST(OptionTable, RulesNameOptionsOfTheirOwnCommand) {
  for (const CommandSpec& command : commandTable())
    for (const OptionSpec& option : command.options)
      for (const OptionRule& rule : option.rules) {
        const OptionSpec* other = optionOf(command, rule.other);
        EXPECT_NE(other, nullptr) << command.name << " " << option.names << ": " << rule.other;
        EXPECT_NE(other, &option) << command.name << " " << option.names;
      }
}

// convert scales by a whole factor, sheet by any above 0.
TEST(OptionTable, EachCommandHasItsOwnTypes) {
  static_assert(std::is_same_v<decltype(ConvertOptions::scale), std::optional<std::uint32_t>>);
  static_assert(std::is_same_v<decltype(SheetOptions::scale), std::optional<double>>);
  EXPECT_EQ(std::get<ConvertOptions>(parse({"convert", "--scale", "3", "a", "b"}).options).scale,
            3u);
  EXPECT_EQ(std::get<SheetOptions>(parse({"sheet", "--scale", "0.25", "a", "b"}).options).scale,
            0.25);
  EXPECT_THROW(parse({"convert", "--scale", "0.25", "a", "b"}), CommandLineError);
}

// flic's own options reach the command's struct from either side of its
// name; the command's own options and operands land beside them.
TEST(OptionTable, ValuesLandInTheCommandsFields) {
  {
    const CommandLine line = parse({"--quiet", "--max-pixels", "none", "convert", "-y", "--range",
                                    "2-", "a.flc", "--max-total-pixels", "9", "b.gif"});
    const ConvertOptions& o = std::get<ConvertOptions>(line.options);
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.maxPixels, 0u);
    EXPECT_EQ(o.maxTotalPixels, 9u);
    EXPECT_EQ(o.overwrite, Overwrite::replace);
    ASSERT_TRUE(o.range);
    EXPECT_EQ(o.range->first, 2u);
    EXPECT_FALSE(o.range->last);
    EXPECT_EQ(o.operands, (std::vector<std::string>{"a.flc", "b.gif"}));
  }
  {
    const EncodeOptions o = std::get<EncodeOptions>(
        parse({"encode", "-n", "--fps", "25", "--no-loop", "--profile", "compatible", "a", "b"})
            .options);
    EXPECT_EQ(o.overwrite, Overwrite::keep);
    ASSERT_TRUE(o.encodeDelay);
    EXPECT_EQ(o.encodeDelay->num, 1u);
    EXPECT_EQ(o.encodeDelay->den, 25u);
    EXPECT_TRUE(o.noLoop);
    EXPECT_EQ(o.encodeProfile, "compatible");
  }
  {
    const RepairOptions o =
        std::get<RepairOptions>(parse({"repair", "--dry-run", "--json", "a"}).options);
    EXPECT_TRUE(o.dryRun);
    EXPECT_TRUE(o.json);
    EXPECT_FALSE(o.overwrite);
  }
  EXPECT_TRUE(std::get<CheckOptions>(parse({"check", "--deep", "a"}).options).deep);
  EXPECT_TRUE(std::get<InfoOptions>(parse({"info", "--verbose", "a"}).options).verbose);
  EXPECT_EQ(std::get<ThumbnailOptions>(parse({"thumbnail", "-s", "64", "a", "b"}).options).size,
            64u);
}

// Without a command, flic's own options alone; "flic help COMMAND" names
// the command whose help is asked for.
TEST(OptionTable, FlicAloneAndHelp) {
  const CommandLine version = parse({"--module", "m.so", "--version"});
  EXPECT_EQ(version.command, "");
  ASSERT_TRUE(std::holds_alternative<CommonOptions>(version.options));
  EXPECT_TRUE(commonOf(version.options).version);
  EXPECT_EQ(commonOf(version.options).modulePath, "m.so");

  const CommandLine help = parse({"help", "sheet"});
  EXPECT_EQ(help.command, "sheet");
  EXPECT_TRUE(commonOf(help.options).help);
}
