#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "mvc/db/error.hpp"
#include "mvc/record/field.hpp"

namespace mvc::db {

/// Converts one column's text (nullopt for NULL) into a destination. Strict: NULL, a negative
/// number into an unsigned field, a flag other than 0 or 1, or a non-number into a number
/// throws Error (kRead).
template <class T>
struct Column;

void ReadSigned(std::optional<std::string_view> text, std::int64_t& out);
void ReadUnsigned(std::optional<std::string_view> text, std::uint64_t& out);
void ReadFlag(std::optional<std::string_view> text, bool& out);
void ReadText(std::optional<std::string_view> text, std::string& out);

template <>
struct Column<std::int64_t> {
    static void From(std::optional<std::string_view> text, std::int64_t& out) { ReadSigned(text, out); }
};
template <>
struct Column<std::uint64_t> {
    static void From(std::optional<std::string_view> text, std::uint64_t& out) { ReadUnsigned(text, out); }
};
template <>
struct Column<bool> {
    static void From(std::optional<std::string_view> text, bool& out) { ReadFlag(text, out); }
};
template <>
struct Column<std::string> {
    static void From(std::optional<std::string_view> text, std::string& out) { ReadText(text, out); }
};

/// A type that one column can be read into.
template <class T>
concept ColumnType = requires(std::optional<std::string_view> text, T& out) { Column<T>::From(text, out); };

/// A destination whose NULL reads as zero: for the columns of an outer join's missing row.
template <ColumnType T>
struct OrZero {
    T& value;
};

/// Destinations for the scalar fields of a record, in declaration order (nested records, lists
/// and instants are skipped). With `null_as_zero` the record is the joined side of an outer
/// join: NULL columns read as zero.
template <Record R>
struct Columns {
    R& record;
    bool null_as_zero = false;
};

/// The columns of a joined record that may be missing (outer join): NULL reads as zero.
template <Record R>
Columns<R> Joined(R& record) {
    return {record, true};
}

}  // namespace mvc::db
