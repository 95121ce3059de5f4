#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace mvc::config {

/// Command-line options written "-name value", "-name=value", "--name value" or "--name=value".
///
/// Names are case-sensitive. Parsing stops at the first argument that is not an option ("-" alone or
/// anything not starting with "-"); "--" ends the options and is consumed. The value of an option is
/// the text after "=", else the next argument whatever it looks like. An option given twice keeps the
/// last value. Integer values are decimal with an optional "+" or "-" sign; a leading zero does not
/// make them octal and "0x" is not accepted.
///
/// The parser is neither copyable nor movable, so the references handed out by String() and Int()
/// stay valid for its whole lifetime.
class OptionParser {
public:
    /// `program_name` appears in the first line of the usage text.
    explicit OptionParser(std::string program_name);

    OptionParser(const OptionParser&) = delete;
    OptionParser& operator=(const OptionParser&) = delete;

    /// Declares a text option. The returned reference holds `default_value` until Parse sets it.
    /// Throws std::invalid_argument for an empty name or one that starts with "-" or holds "=", and
    /// std::logic_error for a name declared before.
    std::string& String(std::string name, std::string default_value, std::string help);

    /// Declares an integer option; same contract as String().
    std::int64_t& Int(std::string name, std::int64_t default_value, std::string help);

    /// Parses the arguments that follow the program name. Returns nullopt when the program should go
    /// on, otherwise the exit status:
    /// - 0 after -h, -help or --help when no option of that name is declared; the usage goes to `out`.
    /// - 2 after a syntax error ("bad flag syntax: ---x"), an undeclared option ("flag provided but
    ///   not defined: -x"), a missing value ("flag needs an argument: -port") or a malformed value
    ///   ("invalid value \"x\" for flag -port: parse error", or ": value out of range"); that line and
    ///   then the usage go to `err`.
    /// Options before the failing one keep the values they were given. Arguments left after the
    /// options are ignored.
    std::optional<int> Parse(std::span<const std::string> args, std::ostream& out, std::ostream& err);

    /// The usage text: "Usage of <program>:", then for each option, sorted by name, a line
    /// "  -name type" and a help line indented by four blanks and a tab. The help ends with
    /// " (default <value>)" when the default is not the empty text or 0 (text defaults quoted). A word
    /// in the help between backquotes replaces the type name and loses its backquotes.
    std::string Usage() const;

private:
    enum class Kind { kString, kInt };

    struct Option {
        Kind kind;
        std::string help;
        std::string default_text;
        std::string string_value;
        std::int64_t int_value = 0;
    };

    Option& Declare(std::string name, Kind kind, std::string help);

    // A node-based map keeps each Option at a fixed address while more are declared.
    std::map<std::string, Option, std::less<>> options_;
    std::string program_name_;
};

}  // namespace mvc::config
