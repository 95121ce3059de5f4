/*
 * Parses INI-style configuration text into sections of raw strings and reads values for one run
 * mode, with reference and environment substitution. Parse walks the text line by line, keeping
 * the current section and a pointer to the last value for continuation lines; Load wraps it for
 * files, and Merge lets a later file override an earlier one key by key. Config looks keys up in
 * the run-mode section, then DEFAULT, and String expands "%(name)s" and then "${NAME}" before Bool
 * and Int convert the result.
 */
#include "mvc/config/conf_file.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <iterator>
#include <system_error>

#include "mvc/fs/read_file.hpp"
#include "mvc/text/ascii.hpp"

namespace mvc::config {
namespace {

// The 200th replacement already fails the expansion, so a value needing exactly 200 replacements
// is absent as well.
constexpr int kMaxReplacements = 200;

// A comment marker counts only after a blank, so "url=a#b" keeps its "#" while "k = v ; note"
// becomes "k = v ". A marker at the very start of a line is left for Parse to skip.
std::string_view CutComment(std::string_view line)
{
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        if (ascii::IsBlank(line[i]) && (line[i + 1] == ';' || line[i + 1] == '#')) {
            return line.substr(0, i);
        }
    }
    return line;
}

[[noreturn]] void FailAtLine(std::size_t number, std::string_view line)
{
    throw ParseError("could not parse line #" + std::to_string(number) + ": " + std::string(line));
}

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.' || c == '-';
}

struct Reference {
    // Offset of the opening marker; `length` spans from there through the closing marker.
    std::size_t position;
    std::size_t length;
    std::string name;
};

// Finds the first `open` NAME `close` whose NAME is well formed; a malformed one is plain text, so the
// search goes on after its opening.
std::optional<Reference> FindReference(std::string_view text, std::string_view open,
                                       std::string_view close)
{
    // After a malformed candidate the search resumes one character past its start, so in "%(a b)s
    // %(c)s" the first is skipped and "%(c)s" is found.
    for (auto start = text.find(open); start != std::string_view::npos; start = text.find(open, start + 1)) {
        const auto name_begin = start + open.size();
        auto name_end = name_begin;
        while (name_end < text.size() && IsNameChar(text[name_end])) {
            ++name_end;
        }
        // An empty name, as in "%()s", or a name not followed directly by `close` is not a
        // reference.
        if (name_end > name_begin && text.substr(name_end, close.size()) == close) {
            return Reference{start, name_end + close.size() - start,
                             std::string(text.substr(name_begin, name_end - name_begin))};
        }
    }
    return std::nullopt;
}

// Replaces references one at a time until none is left. False when `resolve` finds no value or the
// replacement limit is reached.
template <typename Resolve>
bool ExpandReferences(std::string& value, std::string_view open, std::string_view close, Resolve resolve)
{
    for (int replacements = 0;; ) {
        // Each pass searches from the beginning of the updated value, so text brought in by a
        // replacement is itself expanded; for a = "%(a)s" the same reference reappears on every
        // pass until the limit returns false.
        auto reference = FindReference(value, open, close);
        if (!reference) {
            return true;
        }
        std::optional<std::string> replacement = resolve(reference->name);
        if (!replacement) {
            return false;
        }
        value.replace(reference->position, reference->length, *replacement);
        if (++replacements == kMaxReplacements) {
            return false;
        }
    }
}

std::optional<bool> ToFlag(std::string_view text)
{
    constexpr std::string_view kTrue[] = {"t", "true", "y", "yes", "on", "1"};
    constexpr std::string_view kFalse[] = {"f", "false", "n", "no", "off", "0"};
    const auto matches = [text](std::string_view word) { return ascii::EqualsIgnoreCase(text, word); };
    if (std::any_of(std::begin(kTrue), std::end(kTrue), matches)) {
        return true;
    }
    if (std::any_of(std::begin(kFalse), std::end(kFalse), matches)) {
        return false;
    }
    return std::nullopt;
}

std::optional<std::int64_t> ToInteger(std::string_view text)
{
    // from_chars takes "-" but not "+"; after a "+" a digit must follow, so "+-1" stays malformed.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || std::isdigit(static_cast<unsigned char>(text.front())) == 0) {
            return std::nullopt;
        }
    }
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Values beyond int64, such as "9223372036854775808", fail here as out of range, and trailing
    // text such as "12ms" fails the end check.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

ConfFile ConfFile::Parse(std::string_view text)
{
    ConfFile file;
    std::string section(kDefaultSection);
    // Continuation is possible only after a header with a name, and only once a key has been read
    // under that header.
    bool in_named_section = false;
    // Points into the map node of the last key read; std::map nodes do not move when other entries
    // are inserted, so the pointer stays valid as keys are added.
    std::string* last_value = nullptr;

    std::size_t number = 0;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        std::string_view original = text.substr(0, newline);
        // The last line may lack a newline; it is then consumed whole.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        ++number;
        // Drops the CR of a CRLF ending so it reaches neither values nor error messages.
        if (!original.empty() && original.back() == '\r') {
            original.remove_suffix(1);
        }

        // Comments are cut before trimming, so "k = v ;x" leaves "k = v"; the untouched `original`
        // is kept for error messages.
        const std::string_view line = ascii::TrimRight(CutComment(original), ascii::kWhiteSpace);
        if (line.empty() || line.front() == '#' || line.front() == ';') {
            continue;
        }
        // Only the right side is trimmed, so " [x]" with a leading blank is treated as a
        // continuation line, not a header.
        if (line.front() == '[' && line.back() == ']') {
            const std::string_view name = ascii::TrimWhiteSpace(line.substr(1, line.size() - 2));
            in_named_section = !name.empty();
            section = name.empty() ? std::string(kDefaultSection) : std::string(name);
            // Creates the section even when no key follows, so HasSection and Sections report it.
            file.sections_[section];
            // A new header ends continuation until a key has been read under it.
            last_value = nullptr;
            continue;
        }
        if (ascii::IsBlank(line.front())) {
            if (!in_named_section || last_value == nullptr) {
                FailAtLine(number, original);
            }
            last_value->append("\n").append(ascii::TrimWhiteSpace(line));
            continue;
        }
        const auto separator = line.find_first_of("=:");
        // Splits at the first of either separator: "a:b=c" gives key "a" and value "b=c".
        if (separator == std::string_view::npos || separator == 0) {
            FailAtLine(number, original);
        }
        std::string& value = file.sections_[section][std::string(ascii::TrimWhiteSpace(line.substr(0, separator)))];
        value = std::string(ascii::TrimWhiteSpace(line.substr(separator + 1)));
        last_value = &value;
    }
    return file;
}

std::optional<ConfFile> ConfFile::Load(const std::filesystem::path& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // Tested before `error`, so a missing file returns nullopt instead of throwing.
    if (status.type() == std::filesystem::file_type::not_found) {
        return std::nullopt;
    }
    if (error || std::filesystem::is_directory(status)) {
        throw std::runtime_error("cannot read " + path.string());
    }
    const auto content = fs::ReadFile(path);
    if (!content) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return Parse(*content);
}

void ConfFile::Merge(const ConfFile& later)
{
    // Sections found only in `later` are created even when empty; keys present in both are
    // overwritten, and keys found only in this file are kept.
    for (const auto& [name, keys] : later.sections_) {
        Section& target = sections_[name];
        for (const auto& [key, value] : keys) {
            target[key] = value;
        }
    }
}

bool ConfFile::HasSection(std::string_view name) const { return sections_.find(name) != sections_.end(); }

const std::string* ConfFile::Raw(std::string_view section, std::string_view key) const
{
    const auto found_section = sections_.find(section);
    if (found_section == sections_.end()) {
        return nullptr;
    }
    const auto found_key = found_section->second.find(key);
    return found_key == found_section->second.end() ? nullptr : &found_key->second;
}

std::vector<std::string> ConfFile::Keys(std::string_view section) const
{
    std::vector<std::string> keys;
    if (const auto found = sections_.find(section); found != sections_.end()) {
        for (const auto& entry : found->second) {
            keys.push_back(entry.first);
        }
    }
    return keys;
}

std::vector<std::string> ConfFile::Sections() const
{
    std::vector<std::string> names;
    for (const auto& entry : sections_) {
        names.push_back(entry.first);
    }
    return names;
}

// With an empty run mode both lookups in Lookup read the same DEFAULT section.
Config::Config(ConfFile file, std::string run_mode)
    : file_(std::move(file)), run_mode_(run_mode.empty() ? std::string(ConfFile::kDefaultSection) : std::move(run_mode))
{
}

const std::string& Config::RunMode() const { return run_mode_; }

bool Config::HasRunModeSection() const { return file_.HasSection(run_mode_); }

const std::string* Config::Lookup(std::string_view key) const
{
    if (const std::string* value = file_.Raw(run_mode_, key)) {
        return value;
    }
    return file_.Raw(ConfFile::kDefaultSection, key);
}

std::optional<std::string> Config::String(std::string_view key) const
{
    const std::string* raw = Lookup(key);
    if (raw == nullptr) {
        return std::nullopt;
    }
    // Expansion works on a copy, so the stored raw value stays unchanged and each call expands it
    // again.
    std::string value = *raw;
    // The environment pass runs only if the "%(" pass succeeded; a missing key reference makes the
    // key absent before any variable is read.
    const bool expanded =
        ExpandReferences(value, "%(", ")s",
                         [this](const std::string& name) -> std::optional<std::string> {
                             const std::string* referenced = Lookup(name);
                             return referenced ? std::optional<std::string>(*referenced) : std::nullopt;
                         }) &&
        ExpandReferences(value, "${", "}", [](const std::string& name) -> std::optional<std::string> {
            const char* variable = std::getenv(name.c_str());
            return variable != nullptr && *variable != '\0' ? std::optional<std::string>(variable)
                                                            : std::nullopt;
        });
    if (!expanded) {
        return std::nullopt;
    }
    // Quotes are removed after expansion, so a value "%(q)s" whose q is written "\"hi\"" reads as
    // hi; a value that is one lone quote is kept.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

std::optional<bool> Config::Bool(std::string_view key) const
{
    const auto value = String(key);
    return value ? ToFlag(*value) : std::nullopt;
}

std::optional<std::int64_t> Config::Int(std::string_view key) const
{
    const auto value = String(key);
    return value ? ToInteger(*value) : std::nullopt;
}

std::string Config::StringOr(std::string_view key, std::string fallback) const
{
    auto value = String(key);
    return value ? std::move(*value) : std::move(fallback);
}

bool Config::BoolOr(std::string_view key, bool fallback) const { return Bool(key).value_or(fallback); }

std::int64_t Config::IntOr(std::string_view key, std::int64_t fallback) const
{
    return Int(key).value_or(fallback);
}

std::vector<std::string> Config::KeysWithPrefix(std::string_view prefix) const
{
    std::vector<std::string> keys;
    // The run-mode section is listed first; when it is DEFAULT itself, each of its keys is
    // collected twice.
    for (const std::string_view section : {std::string_view(run_mode_), ConfFile::kDefaultSection}) {
        for (std::string& key : file_.Keys(section)) {
            if (std::string_view(key).substr(0, prefix.size()) == prefix) {
                keys.push_back(std::move(key));
            }
        }
    }
    // std::unique only drops adjacent equal keys, so the sort must come first; together they
    // remove keys found in both sections.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

const ConfFile& Config::File() const { return file_; }

}  // namespace mvc::config
