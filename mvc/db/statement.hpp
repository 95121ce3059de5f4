#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "mvc/db/error.hpp"

namespace mvc::db {

/// A value bound to a "?" placeholder: integers as integers, texts as texts, flags as 1 or 0.
using Param = std::variant<std::int64_t, std::uint64_t, std::string, bool>;

template <class T>
Param ToParam(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value;
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return static_cast<std::int64_t>(value);
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<std::uint64_t>(value);
    } else {
        return std::string(std::string_view(value));
    }
}

/// Escapes `length` bytes at `from` for use between single quotes, writing at most 2 * length + 1
/// bytes (a terminating NUL included) to `to`; returns the bytes written before the NUL. The
/// connector's mysql_real_escape_string, bound to a connection, has this shape.
using EscapeText = std::function<unsigned long(char* to, const char* from, unsigned long length)>;

/// Writes `sql` with each "?" placeholder replaced by its argument, in order: a text as a quoted
/// literal escaped by `escape`, an integer in decimal, a flag as 1 or 0. A "?" inside a quoted
/// string, a quoted name or a comment ("#", "-- ", "/* */") is no placeholder and is copied as it
/// is; so is all the other text. A text literal next to a quote is set apart by a blank, so that
/// the two never read as one ("''"). Throws Error of `kind` when placeholders and arguments differ
/// in number, and when a statement with arguments holds an executable comment ("/*!", "/*M!").
/// The text is read as the server reads it in its default mode (backslash escapes in quotes).
std::string ExpandStatement(std::string_view sql, const std::vector<Param>& params, const EscapeText& escape,
                            Error::Kind kind);

}  // namespace mvc::db
