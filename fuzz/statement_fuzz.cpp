// Fuzzes the "?" expansion of database statements (mvc::db::ExpandStatement) over statement text
// and argument bytes, escaping texts with the connector's own mysql_escape_string (the escaping a
// connection applies, without needing one: for utf8mb4 and latin1 alike it escapes the same bytes).
//
// The expanded statement is read back by a model of the server's lexer, written from MariaDB's
// rules and checked against a live server: quoted strings with backslash escapes and doubled
// quotes, quoted names, "#" and "-- " comments, "/* */" comments. The checks: the expansion
// throws exactly when placeholders and arguments differ in number or arguments meet an executable
// comment; the statement's own text comes through unchanged; every text argument is one string
// literal of its own that the server decodes to the argument's bytes; no placeholder is left.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <mysql.h>

#include "fuzz/common.hpp"
#include "mvc/db/statement.hpp"

namespace {

using mvc::db::Param;

// A piece of a statement as the server reads it.
struct Token {
    enum Kind { kLiteral, kName, kComment, kPlaceholder, kExecutable } kind;
    std::size_t begin, end;  // [begin, end) in the text
    std::string value;       // a literal's decoded bytes
};

struct Lexed {
    std::vector<Token> tokens;  // quoted and commented pieces and placeholders, in order
    bool refused = false;       // a NUL outside quotes and block comments: the server refuses it
};

// Reads a quoted string from `at` (its quote) as the server does in its default mode; nullopt when
// the quote is never closed.
std::optional<Token> ReadLiteral(std::string_view s, std::size_t at) {
    const char quote = s[at];
    Token token{Token::kLiteral, at, 0, {}};
    for (std::size_t i = at + 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\') {
            if (i + 1 == s.size()) return std::nullopt;
            const char e = s[++i];
            switch (e) {
                case '0': token.value += '\0'; break;
                case 'b': token.value += '\b'; break;
                case 'n': token.value += '\n'; break;
                case 'r': token.value += '\r'; break;
                case 't': token.value += '\t'; break;
                case 'Z': token.value += '\x1a'; break;
                case '%': token.value += "\\%"; break;
                case '_': token.value += "\\_"; break;
                default: token.value += e;
            }
        } else if (c == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote) {
                token.value += quote;
                ++i;
            } else {
                token.end = i + 1;
                return token;
            }
        } else {
            token.value += c;
        }
    }
    return std::nullopt;
}

Lexed Lex(std::string_view s) {
    Lexed out;
    std::size_t i = 0;
    auto to_end = [&](Token::Kind kind) {
        out.tokens.push_back({kind, i, s.size(), {}});
        i = s.size();
    };
    while (i < s.size()) {
        const char c = s[i];
        const char next = i + 1 < s.size() ? s[i + 1] : '\0';
        if (c == '\0') {
            out.refused = true;
            return out;
        }
        if (c == '\'' || c == '"') {
            auto literal = ReadLiteral(s, i);
            if (!literal) {
                to_end(Token::kLiteral);
                continue;
            }
            i = literal->end;
            out.tokens.push_back(std::move(*literal));
        } else if (c == '`') {
            // A quoted name: a doubled backtick stands for one, backslashes are plain.
            std::size_t j = i + 1;
            while (j < s.size() && !(s[j] == '`' && (j + 1 == s.size() || s[j + 1] != '`'))) j += s[j] == '`' ? 2 : 1;
            if (j >= s.size()) {
                to_end(Token::kName);
                continue;
            }
            out.tokens.push_back({Token::kName, i, j + 1, {}});
            i = j + 1;
        } else if (c == '#' ||
                   (c == '-' && next == '-' &&
                    (i + 2 == s.size() || static_cast<unsigned char>(s[i + 2]) <= 0x20 || s[i + 2] == 0x7f))) {
            // To the line's end; a NUL on the way makes the server refuse the statement.
            std::size_t j = i;
            while (j < s.size() && s[j] != '\n' && s[j] != '\0') ++j;
            if (j < s.size() && s[j] == '\0') {
                out.refused = true;
                return out;
            }
            out.tokens.push_back({Token::kComment, i, j, {}});
            i = j;
        } else if (c == '/' && next == '*') {
            // "/*!" and "/*M!" hold text the server runs (on some versions only).
            if ((i + 2 < s.size() && s[i + 2] == '!') ||
                (i + 3 < s.size() && s[i + 2] == 'M' && s[i + 3] == '!')) {
                out.tokens.push_back({Token::kExecutable, i, i + 2, {}});
                i += 2;
                continue;
            }
            const auto close = s.find("*/", i + 2);
            if (close == std::string_view::npos) {
                to_end(Token::kComment);
                continue;
            }
            out.tokens.push_back({Token::kComment, i, close + 2, {}});
            i = close + 2;
        } else if (c == '?') {
            out.tokens.push_back({Token::kPlaceholder, i, i + 1, {}});
            ++i;
        } else {
            ++i;
        }
    }
    return out;
}

unsigned long ConnectorEscape(char* to, const char* from, unsigned long length) {
    return mysql_escape_string(to, from, length);
}

}  // namespace

// The connector's character sets are set up by its library initialisation.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    mysql_library_init(0, nullptr, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto flags = input.ConsumeIntegral<std::uint8_t>();
    const std::string sql = input.ConsumeRandomLengthString(2048);
    const Lexed statement = Lex(sql);
    // The server refuses such a statement whatever the arguments: nothing to check.
    if (statement.refused) return 0;

    std::size_t placeholders = 0;
    bool executable = false;
    for (const auto& token : statement.tokens) {
        placeholders += token.kind == Token::kPlaceholder;
        executable = executable || token.kind == Token::kExecutable;
    }
    // Mostly as many arguments as placeholders, sometimes any number.
    const std::size_t count = (flags & 3) != 0 ? placeholders : input.ConsumeIntegralInRange<std::size_t>(0, 8);
    std::vector<Param> params;
    for (std::size_t k = 0; k < count; ++k) {
        switch (input.ConsumeIntegralInRange(0, 5)) {
            case 0: params.emplace_back(input.ConsumeIntegral<std::int64_t>()); break;
            case 1: params.emplace_back(input.ConsumeIntegral<std::uint64_t>()); break;
            case 2: params.emplace_back(input.ConsumeBool()); break;
            default: params.emplace_back(input.ConsumeRandomLengthString(512));
        }
    }

    // Without arguments nothing is put in: an executable comment is left for the server to read.
    if (executable && params.empty()) {
        try {
            mvc::db::ExpandStatement(sql, params, ConnectorEscape, mvc::db::Error::Kind::kQuery);
        } catch (const mvc::db::Error&) {
        }
        return 0;
    }
    std::string out;
    try {
        out = mvc::db::ExpandStatement(sql, params, ConnectorEscape, mvc::db::Error::Kind::kQuery);
    } catch (const mvc::db::Error& e) {
        FUZZ_CHECK(executable || placeholders != params.size(), e.what());
        FUZZ_CHECK(e.kind == mvc::db::Error::Kind::kQuery);
        return 0;
    }
    FUZZ_CHECK(!executable, sql);
    FUZZ_CHECK(placeholders == params.size(), sql);

    // The text between placeholders comes through unchanged, and each argument takes the
    // placeholder's place; texts as literals that read back as the argument.
    const Lexed expanded = Lex(out);
    FUZZ_CHECK(!expanded.refused, out);
    std::vector<std::size_t> literal_at;  // where each text argument's literal begins in `out`
    std::size_t from = 0, at = 0, k = 0;
    for (const auto& token : statement.tokens) {
        if (token.kind != Token::kPlaceholder) continue;
        const std::string_view between = std::string_view(sql).substr(from, token.begin - from);
        // A blank may separate a literal from a quote beside it.
        FUZZ_CHECK(at <= out.size() && out.compare(at, between.size(), between) == 0, out);
        at += between.size();
        const Param& param = params[k++];
        if (const auto* text = std::get_if<std::string>(&param)) {
            if (at > 0 && out[at - 1] == '\'' && out.compare(at, 1, " ") == 0) ++at;
            literal_at.push_back(at);
            auto literal = ReadLiteral(out, at);
            FUZZ_CHECK(at < out.size() && out[at] == '\'' && literal, out);
            FUZZ_CHECK(literal->value == *text, out);
            at = literal->end;
            if (token.end < sql.size() && sql[token.end] == '\'' && out.compare(at, 1, " ") == 0) ++at;
        } else if (const auto* flag = std::get_if<bool>(&param)) {
            FUZZ_CHECK(out.compare(at, 1, *flag ? "1" : "0") == 0, out);
            at += 1;
        } else {
            const std::string number = std::visit(
                [](const auto& v) -> std::string {
                    if constexpr (std::is_integral_v<std::decay_t<decltype(v)>>) return std::to_string(v);
                    return {};
                },
                param);
            FUZZ_CHECK(out.compare(at, number.size(), number) == 0, out);
            at += number.size();
        }
        from = token.end;
    }
    FUZZ_CHECK(out.substr(at) == std::string_view(sql).substr(from), out);

    // Read as a whole, the expanded statement has each text argument as a literal of its own, ends
    // where it should, and no placeholder left.
    std::size_t next_literal = 0;
    for (const auto& token : expanded.tokens) {
        FUZZ_CHECK(token.kind != Token::kPlaceholder, out);
        if (next_literal < literal_at.size() && token.begin == literal_at[next_literal]) {
            FUZZ_CHECK(token.kind == Token::kLiteral && token.end == ReadLiteral(out, token.begin)->end, out);
            ++next_literal;
        }
    }
    FUZZ_CHECK(next_literal == literal_at.size(), out);
    return 0;
}
