#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mvc::config {

/// Thrown when a configuration text does not parse. what() is exactly
/// "could not parse line #N: <line>", N counted from 1 and <line> the line as written in the file
/// (comment included, line ending excluded).
struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Sections of raw key/value pairs as read from one or more configuration files.
///
/// Line format, applied to each line in turn:
/// - From the earliest blank or tab followed by ";" or "#", the rest of the line is a comment and is
///   dropped; trailing white space is then removed.
/// - Empty lines and lines whose first character is "#" or ";" are skipped.
/// - "[name]" opens the section `name` (trimmed); "[]" opens "DEFAULT". Lines before the first header
///   belong to "DEFAULT". Opening a section again adds to it.
/// - A line that starts with a blank or a tab continues the last key read since the current header,
///   appending "\n" and the trimmed line to its value. This needs a header with a non-empty name:
///   "[DEFAULT]" written out counts, the implicit leading part of the file and "[]" do not.
/// - Any other line is "key = value" or "key: value", split at the first "=" or ":"; key and value are
///   trimmed. A later key replaces an earlier one of the same section.
/// - A line with no separator, a separator as its first character, or a leading blank or tab where no
///   continuation is possible is a ParseError.
/// Section names and keys are case-sensitive. The section "DEFAULT" always exists, possibly empty.
class ConfFile {
public:
    static constexpr std::string_view kDefaultSection = "DEFAULT";

    /// Parses one configuration text. Throws ParseError at the first line that does not parse.
    static ConfFile Parse(std::string_view text);

    /// Reads and parses the file at `path`. Returns nullopt when the file does not exist. Throws
    /// ParseError when it does not parse, std::runtime_error when it exists but cannot be read
    /// (for example a directory, or no read permission).
    static std::optional<ConfFile> Load(const std::filesystem::path& path);

    /// Adds the sections and keys of `later`; a key present in both takes the value from `later`.
    void Merge(const ConfFile& later);

    /// True when the section was opened by the text (or is "DEFAULT").
    bool HasSection(std::string_view name) const;

    /// The value as written, with no substitution or quote removal; nullptr when the section or the key
    /// is absent. The pointer stays valid until this object is modified or destroyed.
    const std::string* Raw(std::string_view section, std::string_view key) const;

    /// The keys of one section, sorted; empty when the section is absent.
    std::vector<std::string> Keys(std::string_view section) const;

    /// All section names, sorted; always includes "DEFAULT".
    std::vector<std::string> Sections() const;

private:
    using Section = std::map<std::string, std::string, std::less<>>;

    std::map<std::string, Section, std::less<>> sections_{{std::string(kDefaultSection), Section{}}};
};

/// Reads keys for one run mode: the run-mode section first, then "DEFAULT".
///
/// String() reads a key in these steps:
/// 1. The raw value is taken from the run-mode section, else from "DEFAULT"; neither: absent.
/// 2. Each "%(name)s" is replaced, first occurrence first, by the raw value of the key `name` (run-mode
///    section first, then "DEFAULT"); the result is searched again, so a replaced value may itself hold
///    references. A reference to a key present in neither section makes the key absent. An empty value
///    is substituted as empty.
/// 3. Each "${NAME}" is then replaced the same way by the environment variable NAME; an unset or empty
///    variable makes the key absent. References written inside a substituted environment value in the
///    "%(name)s" form are kept as text.
/// 4. A value of two or more characters that starts and ends with a double quote loses those quotes.
/// Names inside both notations are one or more ASCII letters, digits, "_", "." or "-"; anything else is
/// plain text. Reaching 200 replacements of either kind makes the key absent, which stops cycles such as
/// a key that refers to itself.
///
/// The object is immutable after construction and safe to read from several threads, provided the
/// environment is not modified meanwhile.
class Config {
public:
    /// Empty configuration, run mode "DEFAULT".
    Config() = default;

    /// Reads `file` for `run_mode`; an empty run mode means "DEFAULT".
    Config(ConfFile file, std::string run_mode);

    /// The run-mode section name ("DEFAULT" when none was given).
    const std::string& RunMode() const;

    /// True when the run-mode section exists; always true for "DEFAULT".
    bool HasRunModeSection() const;

    /// The value after substitutions and quote removal; nullopt when absent.
    std::optional<std::string> String(std::string_view key) const;

    /// The value read as a flag: "t", "true", "y", "yes", "on", "1" are true and "f", "false", "n",
    /// "no", "off", "0" false, regardless of case. nullopt when absent or anything else.
    std::optional<bool> Bool(std::string_view key) const;

    /// The value read as a decimal integer with an optional "+" or "-" sign and no other characters.
    /// nullopt when absent, malformed or outside the range of int64.
    std::optional<std::int64_t> Int(std::string_view key) const;

    /// String(key), or `fallback` when absent.
    std::string StringOr(std::string_view key, std::string fallback) const;

    /// Bool(key), or `fallback` when absent or not a flag.
    bool BoolOr(std::string_view key, bool fallback) const;

    /// Int(key), or `fallback` when absent or not an integer.
    std::int64_t IntOr(std::string_view key, std::int64_t fallback) const;

    /// The keys of the run-mode section and of "DEFAULT" that begin with `prefix`, sorted and without
    /// duplicates. Keys are listed as written, even when String() would find them absent.
    std::vector<std::string> KeysWithPrefix(std::string_view prefix) const;

    /// The underlying sections.
    const ConfFile& File() const;

private:
    const std::string* Lookup(std::string_view key) const;

    ConfFile file_;
    std::string run_mode_{ConfFile::kDefaultSection};
};

}  // namespace mvc::config
