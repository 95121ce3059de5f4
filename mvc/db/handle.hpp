#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "mvc/db/column.hpp"
#include "mvc/db/error.hpp"
#include "mvc/db/statement.hpp"

namespace mvc::db {

class Handle;
class Pool;

/// The connections this process has opened to database servers since it started, over every
/// data source name; connections taken from a pool are not opened again.
std::uint64_t ConnectionsOpened();

/// The rows of one query, read one at a time from the server. Move-only; destroying it frees
/// the result and hands its connection back to the handle, which must outlive it (declare the
/// result after the handle).
class ResultSet {
public:
    ResultSet(ResultSet&&) noexcept;
    ResultSet& operator=(ResultSet&&) noexcept;
    ~ResultSet();

    /// Steps to the next row; false at the end. Throws Error (kQuery) when the result ends with
    /// an error, so that a broken result is never taken for a complete one.
    bool Next();

    /// Reads the current row: one destination per column, in column order. A destination is a
    /// field (strict), OrZero{field} (NULL reads as zero), or Columns{record} / Joined(record)
    /// (the record's scalar fields). Throws Error (kRead) when the number of columns differs or
    /// a value does not convert.
    template <class... D>
    void Read(D&&... destinations) {
        const std::size_t wanted = (Width(destinations) + ... + 0);
        CheckWidth(wanted);
        std::size_t column = 0;
        (ReadInto(destinations, column), ...);
    }

    /// Reads the current row's columns into the record's scalar fields in declaration order.
    template <Record R>
    void ReadScalars(R& record) {
        Read(Columns<R>{record});
    }

    /// The number of columns.
    std::size_t Width() const;

private:
    friend class Handle;
    struct State;
    explicit ResultSet(std::unique_ptr<State> state);

    std::optional<std::string_view> Value(std::size_t column) const;
    void CheckWidth(std::size_t wanted) const;

    template <ColumnType T>
    static std::size_t Width(const T&) {
        return 1;
    }
    template <ColumnType T>
    static std::size_t Width(const OrZero<T>&) {
        return 1;
    }
    template <Record R>
    static std::size_t Width(const Columns<R>& columns) {
        std::size_t width = 0;
        ForEachField(columns.record, [&](std::string_view, const auto& field) {
            if constexpr (ColumnType<std::remove_cvref_t<decltype(field)>>) ++width;
        });
        return width;
    }

    template <ColumnType T>
    void ReadInto(T& out, std::size_t& column) const {
        Column<T>::From(Value(column++), out);
    }
    template <ColumnType T>
    void ReadInto(OrZero<T>& out, std::size_t& column) const {
        auto text = Value(column++);
        if (text) {
            Column<T>::From(text, out.value);
        } else {
            out.value = T{};
        }
    }
    template <ColumnType T>
    void ReadInto(OrZero<T>&& out, std::size_t& column) const {
        ReadInto(out, column);
    }
    template <Record R>
    void ReadInto(const Columns<R>& columns, std::size_t& column) const {
        ForEachField(columns.record, [&](std::string_view, auto& field) {
            using T = std::remove_cvref_t<decltype(field)>;
            if constexpr (ColumnType<T>) {
                if (columns.null_as_zero) {
                    ReadInto(OrZero<T>{field}, column);
                } else {
                    ReadInto(field, column);
                }
            }
        });
    }

    std::unique_ptr<State> state_;
};

/// What a statement changed.
struct ExecResult {
    std::uint64_t affected_rows = 0;
    std::uint64_t insert_id = 0;
};

/// One action's access to the database. Opening only reads the data source name; connections are
/// made by the first statement and kept for the action's following statements (a second one
/// while a result set still holds the first). Move-only; destroying the handle closes its
/// connections, so no connection outlives the handle.
class Handle {
public:
    /// Reads the data source name; throws Error (kConnect) when it is malformed. With a pool,
    /// connections are taken from it before new ones are made, and given back at the close.
    static Handle Open(std::string_view dsn, Pool* pool = nullptr);

    Handle(Handle&&) noexcept;
    Handle& operator=(Handle&&) noexcept;
    ~Handle();

    /// Runs a query with its arguments bound to the "?" placeholders in order. Throws Error
    /// (kQuery) when the server cannot be reached or the query fails.
    template <class... P>
    ResultSet Query(std::string_view sql, const P&... args) {
        return QueryParams(sql, {ToParam(args)...});
    }

    /// Runs a query and reads its first row into a tuple of T...; nullopt when there is no row.
    /// Throws Error (kQuery) on failure, Error (kRead) when the row does not convert.
    template <class... T, class... P>
    std::optional<std::tuple<T...>> QueryRow(std::string_view sql, const P&... args) {
        auto rows = Query(sql, args...);
        if (!rows.Next()) return std::nullopt;
        std::tuple<T...> row{};
        std::apply([&](auto&... field) { rows.Read(field...); }, row);
        return row;
    }

    /// Runs a statement. Throws Error (kExec), with the server's error number when it refused.
    template <class... P>
    ExecResult Exec(std::string_view sql, const P&... args) {
        return ExecParams(sql, {ToParam(args)...});
    }

    /// Starts a transaction: until Commit or Rollback every statement of the handle runs on one
    /// connection. A transaction still open when the handle closes is rolled back.
    void Begin();
    void Commit();
    void Rollback();

    ResultSet QueryParams(std::string_view sql, const std::vector<Param>& params);
    ExecResult ExecParams(std::string_view sql, const std::vector<Param>& params);

    struct Impl;

private:
    explicit Handle(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace mvc::db
