#include "Cli.h"

#include <algorithm>
#include <memory>
#include "Cli11.h"

#include "CommandTable.h"

namespace {

// What CLI11 collected for one option of one (sub)command.
struct Collected {
  const OptionSpec* spec;
  CLI::Option* option;
  std::string value;  // of an option that takes one

  bool given() const { return option->count() != 0; }
};

// The CLI11 app of one command, with its own copy of flic's options (so that
// they may come before or after the command) and its operands.
struct CommandApp {
  const CommandSpec* spec;
  CLI::App* app;
  std::vector<std::unique_ptr<Collected>> options;
  std::vector<std::string> operands;
};

// A flag keeps what CLI11 makes of each time it is given, so that one
// given a value ("--json=yes") is told from its own structure.
void declare(CommandApp& target, const OptionSpec& spec) {
  auto collected = std::make_unique<Collected>();
  collected->spec = &spec;
  if (spec.valueName.empty()) {
    collected->option = target.app->add_flag(spec.names);
  } else {
    collected->option = target.app->add_option(spec.names, collected->value)
                            ->type_name(spec.valueName)
                            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
                            ->allow_extra_args(false);
  }
  target.options.push_back(std::move(collected));
}

// The name of an option as the user wrote it, without "=value".
std::string optionWord(const std::string& word) {
  const std::size_t equals = word.find('=');
  return word.substr(0, equals);
}

bool isOptionWord(const std::string& word) { return word.size() >= 2 && word[0] == '-'; }

bool isNamed(const OptionSpec& option, const std::string& word) {
  return ("," + option.names + ",").find("," + word + ",") != std::string::npos;
}

bool takes(const CommandSpec& command, const std::string& word) {
  for (const OptionSpec& option : command.options)
    if (isNamed(option, word)) return true;
  return false;
}

// The command (other than flic itself) that takes an option of that name:
// preferred is the command given.
const CommandSpec* ownerOf(const std::string& word, const std::string& given) {
  const CommandSpec* command = findCommand(given);
  if (!given.empty() && command != nullptr && takes(*command, word)) return command;
  for (const CommandSpec& other : commandTable())
    if (!other.name.empty() && takes(other, word)) return &other;
  return nullptr;
}

// The option of that name: flic's own, or that of the command taking it.
const OptionSpec* optionNamed(const std::string& word, const std::string& given) {
  for (const CommandSpec* command : {findCommand(""), ownerOf(word, given)})
    if (command != nullptr)
      for (const OptionSpec& option : command->options)
        if (isNamed(option, word)) return &option;
  return nullptr;
}

// Turns what CLI11 left over into the message of the first offending word.
void rejectLeftovers(const std::vector<std::string>& leftovers, const std::string& where,
                     const std::string& command) {
  for (const std::string& word : leftovers) {
    if (word == "--") continue;
    if (!isOptionWord(word)) {
      if (where.empty() && command.empty())
        throw CommandLineError("", "unknown command '" + word + "'");
      throw CommandLineError(where, "unexpected argument '" + word + "'");
    }
    const std::string name = optionWord(word);
    const CommandSpec* owner = ownerOf(name, command);
    if (owner == nullptr) throw CommandLineError(where, "unknown option '" + name + "'");
    if (where.empty() && owner->name == command)
      throw CommandLineError(
          "", name + " is an option of 'flic " + owner->name + "'; put it after the command");
    // Found after a command, the message starts with that command's name.
    const bool named = !where.empty() || command.empty();
    throw CommandLineError(where, name + " is an option of 'flic " + owner->name + "'" +
                                      (named ? "" : ", not of 'flic " + command + "'"));
  }
}

// The option that a word names, as CLI11 reads it: "--frames", "-j", or
// the last of a run of short options ("-qj") that takes its value from
// the rest of the word.
const OptionSpec* lastOptionOf(const std::string& word, const std::string& command) {
  if (word.rfind("--", 0) == 0) return optionNamed(optionWord(word), command);
  const OptionSpec* option = nullptr;
  for (std::size_t i = 1; i < word.size(); ++i) {
    option = optionNamed(std::string("-") + word[i], command);
    if (option == nullptr || !option->valueName.empty()) break;
  }
  return option;
}

// CLI11 runs out of words for an option only at the last word: the option
// there was given without its value.
std::string missingValue(const CLI::ArgumentMismatch& error, int argc, const char* const* argv,
                         const std::string& command) {
  const OptionSpec* option = argc > 1 ? lastOptionOf(argv[argc - 1], command) : nullptr;
  if (option == nullptr || option->valueName.empty()) return error.what();
  return longNameOf(option->names) + " needs a value";
}

// A flag holds, for each time it is given, the value CLI11 gives a flag
// written alone; any other was written after it ("--json=yes"). As in
// CLI11, "--json=true" is the flag alone.
void refuseFlagValues(const CommandApp& command, const std::string& where) {
  for (const auto& collected : command.options) {
    if (!collected->spec->valueName.empty() || !collected->given()) continue;
    const std::string alone = collected->option->get_flag_value("", "");
    for (const std::string& value : collected->option->results())
      if (value != alone)
        throw CommandLineError(where, longNameOf(collected->spec->names) + " takes no value");
  }
}

void readValues(const CommandApp& command, CommandOptions& options) {
  for (const auto& collected : command.options)
    if (collected->given()) collected->spec->apply(options, collected->value);
}

bool given(const CommandApp& command, const std::string& longName) {
  for (const auto& collected : command.options)
    if (longNameOf(collected->spec->names) == longName) return collected->given();
  return false;
}

// The rules between the command's options, in the table's order, once every
// value has been read.
void checkRules(const CommandApp& command) {
  for (const auto& collected : command.options) {
    if (!collected->given()) continue;
    for (const OptionRule& rule : collected->spec->rules) {
      const bool other = given(command, rule.other);
      if (other == (rule.kind == OptionRule::Kind::excludes))
        throw CommandLineError(command.spec->name, rule.message);
    }
  }
}

}  // namespace

std::string commandName(const std::string& command) {
  return command.empty() ? "flic" : "flic " + command;
}

CommandLine parseArguments(int argc, const char* const* argv) {
  CLI::App main{"flic"};
  main.set_help_flag();
  main.allow_extras();
  main.require_subcommand(0, 1);  // a command's operand may be named like a command
  const CommandSpec& flic = *findCommand("");

  std::vector<CommandApp> apps;
  apps.reserve(commandTable().size() + 1);
  apps.push_back(CommandApp{&flic, &main, {}, {}});
  for (const OptionSpec& option : flic.options) declare(apps.back(), option);
  for (const CommandSpec& spec : commandTable()) {
    if (spec.name.empty()) continue;
    CLI::App* sub = main.add_subcommand(spec.name);
    sub->set_help_flag();
    sub->allow_extras();
    apps.push_back(CommandApp{&spec, sub, {}, {}});
    CommandApp& app = apps.back();
    for (const OptionSpec& option : flic.options) declare(app, option);
    for (const OptionSpec& option : spec.options) declare(app, option);
    sub->add_option("operands", app.operands);
  }
  // "flic help convert" is "flic convert --help".
  std::vector<std::string> helpTopic;
  CLI::App* help = main.add_subcommand("help");
  help->allow_extras();
  help->add_option("command", helpTopic);

  // CLI11 reads "--format=" as "--format" and takes the next word as the
  // value; an empty value is refused before it can.
  std::string seen;  // the command named so far
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    if (seen.empty() && !word.empty() && findCommand(word) != nullptr) seen = word;
    if (word.size() > 3 && word.rfind("--", 0) == 0 && word.back() == '=') {
      const std::string name = word.substr(0, word.size() - 1);
      const OptionSpec* option = optionNamed(name, seen);
      throw CommandLineError(seen, name + needsValue(option == nullptr ? "" : option->valueName));
    }
  }

  // With every flag taking what is written after it, the one error CLI11
  // can find is a last word that needs a value.
  try {
    main.parse(argc, argv);
  } catch (const CLI::ArgumentMismatch& error) {
    const std::vector<CLI::App*> given = main.get_subcommands();
    const std::string where = given.empty() ? "" : given.front()->get_name();
    throw CommandLineError(where, missingValue(error, argc, argv, where));
  } catch (const CLI::Error& error) {
    const std::vector<CLI::App*> given = main.get_subcommands();
    throw CommandLineError(given.empty() ? "" : given.front()->get_name(), error.what());
  }

  const std::vector<CLI::App*> given = main.get_subcommands();
  const CommandApp* command = nullptr;
  if (!given.empty() && given.front() != help)
    for (const CommandApp& app : apps)
      if (app.app == given.front()) command = &app;
  refuseFlagValues(apps.front(), "");
  if (command != nullptr) refuseFlagValues(*command, command->spec->name);

  CommandLine line;
  if (!given.empty() && given.front() == help) {
    commonOf(line.options).help = true;
    if (!helpTopic.empty()) {
      if (findCommand(helpTopic.front()) == nullptr || helpTopic.front().empty())
        throw CommandLineError("", "unknown command '" + helpTopic.front() + "'");
      line.command = helpTopic.front();
    }
  } else if (command != nullptr) {
    line.command = command->spec->name;
    line.options = command->spec->run.options();
  }

  rejectLeftovers(main.remaining(), "", line.command);
  if (command != nullptr) rejectLeftovers(command->app->remaining(), line.command, line.command);

  try {
    readValues(apps.front(), line.options);
    if (command != nullptr) {
      readValues(*command, line.options);
      commonOf(line.options).operands = command->operands;
      // Help and the versions are told whatever else the line asks for.
      if (!commonOf(line.options).help && !commonOf(line.options).version) checkRules(*command);
    }
  } catch (const CommandLineError&) {
    throw;
  } catch (const UsageError& error) {
    throw CommandLineError(line.command, error.what());
  }
  return line;
}

namespace {

// "  --frames K" for the option column.
std::string optionLabel(const OptionSpec& option) {
  std::vector<std::string> names;
  std::string rest = option.names;
  for (std::size_t comma; (comma = rest.find(',')) != std::string::npos;) {
    names.push_back(rest.substr(0, comma));
    rest = rest.substr(comma + 1);
  }
  names.push_back(rest);
  // The long name first, then the short one: "--quiet, -q".
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string label = "  ";
  for (std::size_t i = 0; i < names.size(); ++i) label += (i == 0 ? "" : ", ") + names[i];
  if (!option.valueName.empty()) label += " " + option.valueName;
  return label;
}

std::string optionLines(const std::vector<OptionSpec>& options, std::size_t column) {
  std::string out;
  for (const OptionSpec& option : options) {
    std::string label = optionLabel(option);
    label.resize(std::max(column, label.size() + 2), ' ');
    std::string help = option.help;
    for (std::size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += column + 1)
      help.insert(at + 1, std::string(column, ' '));
    out += label + help + "\n";
  }
  return out;
}

std::size_t columnOf(const std::vector<OptionSpec>& options, std::size_t least) {
  std::size_t column = least;
  for (const OptionSpec& option : options)
    column = std::max(column, optionLabel(option).size() + 2);
  return column;
}

}  // namespace

std::string helpText(const std::string& name) {
  const CommandSpec* command = findCommand(name);
  if (command == nullptr) command = findCommand("");
  const CommandSpec& flic = *findCommand("");
  if (!command->name.empty()) {
    std::string text = "usage: flic " + command->name + " " + command->operands + "\n\n" +
                       command->about + "\n" +
                       optionLines(command->options, columnOf(command->options, 16));
    if (!command->after.empty()) text += "\n" + command->after;
    return text;
  }
  std::string text = "usage: flic [--module PATH] [--quiet] " + flic.operands +
                     "\n       flic --help | --version\n\n" + flic.about + "\nCommands:\n";
  // The operands without the options, which each command's help lists.
  const auto commandLabel = [](const CommandSpec& spec) {
    std::string operands = spec.operands;
    if (operands.rfind('[', 0) == 0) operands = operands.substr(operands.find("] ") + 2);
    return "  " + spec.name + " " + operands;
  };
  std::size_t column = columnOf(flic.options, 24);
  for (const CommandSpec& spec : commandTable())
    if (!spec.name.empty()) column = std::max(column, commandLabel(spec).size() + 2);
  for (const CommandSpec& spec : commandTable()) {
    if (spec.name.empty()) continue;
    std::string label = commandLabel(spec);
    label.resize(column, ' ');
    text += label + spec.summary + "\n";
  }
  text += "\nOptions for every command:\n" + optionLines(flic.options, column) + "\n" + flic.after;
  return text;
}

void requireOperands(const CommonOptions& options, std::size_t least, std::size_t most,
                     const std::string& what) {
  const std::vector<std::string>& given = options.operands;
  if (given.size() >= least && given.size() <= most) return;
  std::string message = "needs " + what + "; given ";
  if (given.empty()) {
    message += "none";
  } else {
    message += std::to_string(given.size()) + (given.size() == 1 ? " argument:" : " arguments:");
    for (const std::string& operand : given) message += " '" + operand + "'";
  }
  throw UsageError(message);
}
