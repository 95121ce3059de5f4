#include "mvc/db/statement.hpp"

namespace mvc::db {
namespace {

// Bytes that may start a quote, a comment or a placeholder outside quotes.
bool Special(char c) { return c == '\'' || c == '"' || c == '`' || c == '#' || c == '-' || c == '/' || c == '?'; }

}  // namespace

std::string ExpandStatement(std::string_view sql, const std::vector<Param>& params, const EscapeText& escape,
                            Error::Kind kind) {
    std::string out;
    out.reserve(sql.size() + params.size() * 16);
    std::size_t next = 0;
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        // Plain text is copied a run at a time.
        std::size_t run = i;
        if (quote) {
            while (run < sql.size() && sql[run] != quote && sql[run] != '\\') ++run;
        } else {
            while (run < sql.size() && !Special(sql[run])) ++run;
        }
        if (run > i) {
            out.append(sql.substr(i, run - i));
            i = run - 1;
            continue;
        }
        const char c = sql[i];
        if (quote) {
            out += c;
            if (c == '\\' && quote != '`' && i + 1 < sql.size()) {
                out += sql[++i];
            } else if (c == quote) {
                quote = 0;
            }
            continue;
        }
        if (c == '\'' || c == '"' || c == '`') {
            quote = c;
            out += c;
            continue;
        }
        // A "?" inside a comment is no placeholder: comments are copied as they are. "--" starts
        // one when a blank or a control character (DEL included) or the end follows.
        const bool line_comment =
            c == '#' || (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-' &&
                         (i + 2 == sql.size() || static_cast<unsigned char>(sql[i + 2]) <= ' ' ||
                          sql[i + 2] == '\x7f'));
        const bool block_comment = c == '/' && i + 1 < sql.size() && sql[i + 1] == '*';
        // The server runs the text of "/*!" and "/*M!" (on some versions only): where such a
        // comment ends cannot be told here, so no argument goes into a statement that has one.
        if (block_comment && !params.empty() && (sql.substr(i + 2, 1) == "!" || sql.substr(i + 2, 2) == "M!")) {
            throw Error(kind, "an executable comment in a statement with arguments");
        }
        if (line_comment || block_comment) {
            const auto end = line_comment ? sql.find('\n', i) : sql.find("*/", i + 2);
            const auto stop = end == std::string_view::npos ? sql.size() : end + (line_comment ? 0 : 2);
            out.append(sql.substr(i, stop - i));
            i = stop - 1;
            continue;
        }
        if (c != '?') {
            out += c;
            continue;
        }
        if (next >= params.size()) throw Error(kind, "more placeholders than arguments");
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, bool>) {
                    out += value ? '1' : '0';
                } else if constexpr (std::is_same_v<T, std::string>) {
                    // A quote right beside the literal would be read as a quote inside it ("''"):
                    // a blank keeps the literal a token of its own.
                    if (!out.empty() && out.back() == '\'') out += ' ';
                    out += '\'';
                    // Escaped straight into the statement: at most two bytes per byte and a NUL.
                    const auto at = out.size();
                    out.resize(at + value.size() * 2 + 1);
                    out.resize(at + escape(out.data() + at, value.data(), value.size()));
                    out += '\'';
                    if (i + 1 < sql.size() && sql[i + 1] == '\'') out += ' ';
                } else {
                    out += std::to_string(value);
                }
            },
            params[next++]);
    }
    if (next != params.size()) throw Error(kind, "more arguments than placeholders");
    return out;
}

}  // namespace mvc::db
