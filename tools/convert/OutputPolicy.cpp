/*
 * Decides whether an output may be written, and ends in a permission or a throw. Both entry points
 * first record which files the inputs are, then throw for outputs that are an input or cannot be
 * written, and only then look at the overwrite rule, so no rule or answer gets past those
 * refusals. With no rule set, an existing file leads to a question on a terminal and to a throw
 * elsewhere. A single output may be a numbered sequence, whose existing files are found on disk; a
 * batch's outputs are taken as plain names.
 */
#include "OutputPolicy.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "writers/OutputTarget.h"
#include "writers/PngWriter.h"
#include "writers/ToolError.h"
#include "writers/WriteError.h"

namespace {

// The two pieces are joined with "it" or "them", as in "; give -y (--overwrite) to replace it, or
// -n (--no-overwrite) to keep it".
const char kGiveAnOption[] = "; give -y (--overwrite) to replace ";
const char kOrKeep[] = ", or -n (--no-overwrite) to keep ";

// The regular files among the inputs, to be recognised by device and inode
// whatever name or link leads to them.
struct InputIdentity {
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
  // Stays false when the lookup fails or finds no regular file; such an input is then recognised
  // by its name alone.
  bool known = false;
};

std::vector<InputIdentity> identitiesOf(const std::vector<std::string>& inputs) {
  std::vector<InputIdentity> identities;
  for (const std::string& input : inputs) {
    InputIdentity identity{.name = input};
    struct stat status {};
    // Standard input has no path, so its descriptor is asked; a file redirected into flic is thus
    // still recognised when it is also the output.
    const int got = input == "-" ? fstat(STDIN_FILENO, &status) : stat(input.c_str(), &status);
    if (got == 0 && S_ISREG(status.st_mode)) {
      identity.device = status.st_dev;
      identity.inode = status.st_ino;
      identity.known = true;
    }
    // An input that could not be looked up is added too, for the comparison by name.
    identities.push_back(identity);
  }
  return identities;
}

// Throws when the file `written` (what the output named `shown` would
// write) is one of the inputs.
void refuseInput(const std::string& written, const std::string& shown,
                 const std::vector<InputIdentity>& inputs, const std::string& afterwards) {
  // Without this, "-" as both input and output would match by name and a plain pipe through flic
  // would be refused.
  if (written == "-") return;
  const OutputTarget target = inspectTarget(written);
  for (const InputIdentity& input : inputs) {
    // Inodes are unique only within one device, so both numbers must agree. An absent target has
    // no identity to compare.
    const bool sameFile = input.known && target.kind != OutputTarget::Kind::absent &&
                          target.device == input.device && target.inode == input.inode;
    if (sameFile || written == input.name)
      throw writeError(shown, "it is the input file " +
                                  (input.name == "-" ? "(standard input)" : input.name) +
                                  afterwards);
  }
}

// A glob(3) pattern that matches text as it is.
std::string globEscaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // "shots[1]/a*" becomes "shots\[1]/a\*"; a ']' needs no backslash once its '[' has one.
    if (c == '\\' || c == '*' || c == '?' || c == '[') out += '\\';
    out += c;
  }
  return out;
}

// The existing files that writing out would replace.
std::vector<std::string> filesReplaced(const std::string& out, bool pattern) {
  if (pattern) return sequenceFiles(out);
  if (inspectTarget(out).kind == OutputTarget::Kind::regular) return {out};
  return {};
}

// A folder cannot be written, and a descriptor's name (/dev/fd/N) must name
// one that is open now: one opened later would be flic's own (the input).
void refuseUnwritable(const std::string& out, bool pattern, const std::string& afterwards) {
  // A pattern is not itself the name of a file to be written, so there is nothing to inspect.
  if (pattern) return;
  const OutputTarget target = inspectTarget(out);
  int reason = 0;
  if (target.kind == OutputTarget::Kind::folder) reason = EISDIR;
  if (target.kind == OutputTarget::Kind::stream && target.descriptor >= 0 &&
      fcntl(target.descriptor, F_GETFD) < 0)
    reason = EBADF;
  if (reason != 0) throw writeError(out, std::strerror(reason) + afterwards);
}

// "out.gif exists", "frames/0001.png and 3 more files of frames/%04d.png exist".
std::string existing(const std::string& out, const std::vector<std::string>& files) {
  if (files.size() == 1 && files.front() == out) return out + " exists";
  if (files.size() == 1) return files.front() + " (of " + out + ") exists";
  return files.front() + " and " + std::to_string(files.size() - 1) + " more files of " + out +
         " exist";
}

// The question goes to stderr and the answer comes from stdin, so both must be terminals.
bool onTerminal() { return isatty(STDIN_FILENO) != 0 && isatty(STDERR_FILENO) != 0; }

// Asks on stderr, reads the answer from the terminal: y or yes is yes.
bool askYes(const std::string& question) {
  std::fprintf(stderr, "flic: %s [y/N] ", question.c_str());
  std::fflush(stderr);
  char line[64] = {};
  // End of input counts as no; the newline closes the line the question left open.
  if (std::fgets(line, sizeof line, stdin) == nullptr) {
    std::fputs("\n", stderr);
    return false;
  }
  // The rest of a long answer is read and dropped.
  for (std::size_t length = std::char_traits<char>::length(line);
       length != 0 && line[length - 1] != '\n' && std::fgets(line, sizeof line, stdin) != nullptr;
       length = std::char_traits<char>::length(line)) {
  }
  const std::string answer(line);
  return answer.rfind('y', 0) == 0 || answer.rfind('Y', 0) == 0;
}

// Chooses between "it" and "them". A sequence's file name differs from its pattern, so
// "f/0001.png" found for "f/%04d.png" gives true though it is one file. files must not be empty.
bool several(const std::string& out, const std::vector<std::string>& files) {
  return files.size() > 1 || files.front() != out;
}

Permission askAbout(const std::string& out, const std::vector<std::string>& files) {
  const std::string what = existing(out, files);
  if (askYes(what + ". Overwrite" + (several(out, files) ? " them" : "") + "?"))
    return Permission::write;
  std::fprintf(stderr, "flic: %s; not overwritten\n", what.c_str());
  return Permission::declined;
}

void sayKept(const std::string& out, const std::vector<std::string>& files, bool quiet) {
  if (quiet) return;
  std::fprintf(stderr, "flic: %s; left as %s (--no-overwrite)\n", existing(out, files).c_str(),
               several(out, files) ? "they are" : "it is");
}

}  // namespace

// The glob's "*" matches more than a number, so each name found is taken apart, its number read,
// and the pattern expanded with it; only a name that comes out the same belongs to the sequence.
// For "f/%04d.png", "f/0007.png" gives 7 and is kept, while "f/7.png" also gives 7 but expands to
// "f/0007.png" and is dropped.
std::vector<std::string> sequenceFiles(const std::string& pattern) {
  const PngWriter::FieldParts parts = PngWriter::fieldParts(pattern);
  const std::string wanted = globEscaped(parts.before) + "*" + globEscaped(parts.after);
  glob_t found{};
  std::vector<std::string> files;
  if (glob(wanted.c_str(), 0, nullptr, &found) == 0) {
    for (std::size_t i = 0; i < found.gl_pathc; ++i) {
      const std::string name = found.gl_pathv[i];
      // Drops a name with nothing between the two parts, and keeps the length computed next above
      // zero.
      if (name.size() <= parts.before.size() + parts.after.size()) continue;
      const std::string digits =
          name.substr(parts.before.size(), name.size() - parts.before.size() - parts.after.size());
      // The largest 32-bit number, 4294967295, has ten digits; the limit also keeps strtoull from
      // overflowing.
      if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
        continue;
      const unsigned long long number = std::strtoull(digits.c_str(), nullptr, 10);
      // The range is tested first, so that the cast cannot wrap a larger number round to one that
      // fits.
      if (number > UINT32_MAX ||
          PngWriter::expand(pattern, static_cast<std::uint32_t>(number)) != name)
        continue;
      if (inspectTarget(name).kind == OutputTarget::Kind::regular) files.push_back(name);
    }
  }
  globfree(&found);
  return files;
}

Permission mayWrite(const std::string& out, bool pattern, const std::vector<std::string>& inputs,
                    std::optional<Overwrite> rule, bool quiet) {
  if (out == "-") return Permission::write;
  const std::vector<InputIdentity> identities = identitiesOf(inputs);
  const std::vector<std::string> files = filesReplaced(out, pattern);
  refuseInput(out, out, identities, "");
  // For a sequence, out is only the pattern; an input that is one of its frames is found here,
  // file by file.
  for (const std::string& file : files) refuseInput(file, file, identities, "");
  refuseUnwritable(out, pattern, "");
  // An unset rule equals neither value, so it falls through both tests to the terminal check.
  if (files.empty() || rule == Overwrite::replace) return Permission::write;
  if (rule == Overwrite::keep) {
    sayKept(out, files, quiet);
    return Permission::keep;
  }
  const bool many = several(out, files);
  if (!onTerminal())
    throw ToolError(kExitUnreadable, existing(out, files) + kGiveAnOption + (many ? "them" : "it") +
                                         kOrKeep + (many ? "them" : "it"));
  return askAbout(out, files);
}

std::optional<int> skippedStatus(Permission permission) {
  switch (permission) {
    case Permission::keep:
      return kExitOk;
    case Permission::declined:
      return kExitUnreadable;
    case Permission::write:
      break;
  }
  return std::nullopt;
}

// The first loop checks every output before any question is asked, so a refusal late in the list
// does not come after the user has answered for earlier ones. present holds the indices of the
// outputs that exist, and only their permissions can change from write.
std::vector<Permission> mayWriteAll(const std::vector<std::string>& outputs,
                                    const std::vector<std::string>& inputs,
                                    std::optional<Overwrite> rule, bool quiet) {
  const std::string nothing = "; nothing converted";
  const std::vector<InputIdentity> identities = identitiesOf(inputs);
  std::vector<std::size_t> present;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    refuseInput(outputs[i], outputs[i], identities, nothing);
    refuseUnwritable(outputs[i], false, nothing);
    if (!filesReplaced(outputs[i], false).empty()) present.push_back(i);
  }
  std::vector<Permission> permissions(outputs.size(), Permission::write);
  if (present.empty() || rule == Overwrite::replace) return permissions;
  if (rule == Overwrite::keep) {
    for (const std::size_t i : present) {
      sayKept(outputs[i], {outputs[i]}, quiet);
      permissions[i] = Permission::keep;
    }
    return permissions;
  }
  if (!onTerminal()) {
    if (present.size() == 1)
      throw ToolError(kExitUnreadable, outputs[present.front()] + " exists" + kGiveAnOption + "it" +
                                           kOrKeep + "it" + nothing);
    std::string names;
    // At most three names are listed: five existing outputs read "5 outputs exist (a.gif, b.gif,
    // c.gif and 2 more)".
    constexpr std::size_t kNamed = 3;
    for (std::size_t k = 0; k < present.size() && k < kNamed; ++k)
      names += (k == 0 ? "" : ", ") + outputs[present[k]];
    if (present.size() > kNamed)
      names += " and " + std::to_string(present.size() - kNamed) + " more";
    throw ToolError(kExitUnreadable, std::to_string(present.size()) + " outputs exist (" + names +
                                         ")" + kGiveAnOption + "them" + kOrKeep + "them" + nothing);
  }
  // Each output has its own question, and a no to one leaves the others' permissions as they are.
  for (const std::size_t i : present) permissions[i] = askAbout(outputs[i], {outputs[i]});
  return permissions;
}
