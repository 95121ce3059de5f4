/*
 * Declares named command-line flags holding a string or an int64, fills them from an argument list
 * and renders their help text. String and Int store the default in the option entry and return a
 * reference to that stored value, which Parse overwrites when the flag appears. Every flag must be
 * declared before Parse runs, since an undeclared one is an error. Usage serves both -h/-help and
 * every parse error.
 */
#include "mvc/config/options.hpp"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace mvc::config {
namespace {

// Help lines are indented so that they align for both 4- and 8-column tab stops.
constexpr std::string_view kHelpIndent = "\n    \t";

// Quotes a value for a message the way a programmer would write it as a string literal, so that
// blanks and control characters in a bad value stay visible.
std::string Quote(std::string_view text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        default:
            // Other control bytes and DEL are written as \x and two hex digits; those four
            // characters plus the terminator exactly fill `escaped`.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                char escaped[5];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
                quoted += escaped;
            } else {
                quoted += c;
            }
        }
    }
    return quoted + "\"";
}

// The reason an integer value is refused, or nullopt once `number` is set.
std::optional<std::string_view> ReadInteger(std::string_view text, std::int64_t& number)
{
    constexpr std::string_view kSyntax = "parse error";
    // from_chars takes "-" but not "+"; after a "+" a digit must follow, so "+-1" stays malformed.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || std::isdigit(static_cast<unsigned char>(text.front())) == 0) {
            return kSyntax;
        }
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Digits too large for int64, such as "9223372036854775808", get "value out of range", while
    // text such as "12x" gets "parse error".
    if (error == std::errc::result_out_of_range) {
        return "value out of range";
    }
    if (error != std::errc{} || end != text.data() + text.size()) {
        return kSyntax;
    }
    return std::nullopt;
}

}  // namespace

OptionParser::OptionParser(std::string program_name) : program_name_(std::move(program_name)) {}

OptionParser::Option& OptionParser::Declare(std::string name, Kind kind, std::string help)
{
    // A leading "-" or an "=" could never be matched by Parse, which strips the dashes and splits
    // at "=".
    if (name.empty() || name.front() == '-' || name.find('=') != std::string::npos) {
        throw std::invalid_argument("bad option name: \"" + name + "\"");
    }
    const auto [entry, inserted] = options_.try_emplace(name, Option{kind, std::move(help), {}, {}, 0});
    if (!inserted) {
        throw std::logic_error("option declared twice: -" + name);
    }
    return entry->second;
}

std::string& OptionParser::String(std::string name, std::string default_value, std::string help)
{
    Option& option = Declare(std::move(name), Kind::kString, std::move(help));
    // An empty default here, or a zero default in Int, leaves `default_text` empty, so Usage
    // prints no "(default ...)" for it.
    if (!default_value.empty()) {
        option.default_text = Quote(default_value);
    }
    option.string_value = std::move(default_value);
    return option.string_value;
}

std::int64_t& OptionParser::Int(std::string name, std::int64_t default_value, std::string help)
{
    Option& option = Declare(std::move(name), Kind::kInt, std::move(help));
    if (default_value != 0) {
        option.default_text = std::to_string(default_value);
    }
    option.int_value = default_value;
    return option.int_value;
}

std::optional<int> OptionParser::Parse(std::span<const std::string> args, std::ostream& out, std::ostream& err)
{
    // Every error writes the message and then the full usage to `err`, and yields exit status 2.
    const auto fail = [&](const std::string& message) {
        err << message << '\n' << Usage();
        return 2;
    };

    std::size_t next = 0;
    while (next < args.size()) {
        const std::string& argument = args[next];
        // Parsing stops at the first argument not starting with "-", at a lone "-" and at "--".
        if (argument.size() < 2 || argument.front() != '-') {
            break;
        }
        std::size_t dashes = 1;
        if (argument[1] == '-') {
            if (argument.size() == 2) {
                break;
            }
            dashes = 2;
        }
        std::string_view name = std::string_view(argument).substr(dashes);
        // Three dashes, or a name starting with "=" as in "-=x", is a syntax error.
        if (name.front() == '-' || name.front() == '=') {
            return fail("bad flag syntax: " + argument);
        }
        ++next;

        std::optional<std::string_view> value;
        // "-n=5" carries its value inline; an empty inline value, as in "-s=", sets an empty
        // string.
        if (const auto equals = name.find('='); equals != std::string_view::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }

        const auto found = options_.find(name);
        if (found == options_.end()) {
            // Help names are recognized only when no option of that name was declared; help goes
            // to `out` with status 0.
            if (name == "h" || name == "help") {
                out << Usage();
                return 0;
            }
            return fail("flag provided but not defined: -" + std::string(name));
        }
        if (!value) {
            if (next == args.size()) {
                return fail("flag needs an argument: -" + std::string(name));
            }
            // Every flag takes a value, and the next argument is taken even when it starts with
            // "-": "-name -x" sets name to "-x".
            value = args[next++];
        }

        Option& option = found->second;
        if (option.kind == Kind::kString) {
            option.string_value = std::string(*value);
        } else {
            std::int64_t number = 0;
            if (const auto problem = ReadInteger(*value, number)) {
                return fail("invalid value " + Quote(*value) + " for flag -" + std::string(name) + ": " +
                            std::string(*problem));
            }
            option.int_value = number;
        }
    }
    // nullopt means every argument read was accepted and the program should go on; a number is the
    // exit status to use.
    return std::nullopt;
}

std::string OptionParser::Usage() const
{
    std::string usage = "Usage of " + program_name_ + ":\n";
    for (const auto& [name, option] : options_) {
        std::string help = option.help;
        std::string type_name = option.kind == Kind::kString ? "string" : "int";
        // The first backquoted word of the help names the value type and loses its backquotes:
        // help "read `file` now" prints "-name file" with the help "read file now", and "``" hides
        // the type.
        if (const auto open = help.find('`'); open != std::string::npos) {
            if (const auto close = help.find('`', open + 1); close != std::string::npos) {
                type_name = help.substr(open + 1, close - open - 1);
                help.erase(close, 1);
                help.erase(open, 1);
            }
        }

        usage += "  -" + name;
        if (!type_name.empty()) {
            usage += " " + type_name;
        }
        usage += kHelpIndent;
        // Newlines in the help continue at the same indent as the first help line.
        for (const char c : help) {
            if (c == '\n') {
                usage += kHelpIndent;
            } else {
                usage += c;
            }
        }
        if (!option.default_text.empty()) {
            usage += " (default " + option.default_text + ")";
        }
        usage += '\n';
    }
    return usage;
}

}  // namespace mvc::config
