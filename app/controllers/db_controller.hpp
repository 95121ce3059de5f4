#pragma once

#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/controllers/messages.hpp"
#include "mvc/action/action_table.hpp"
#include "mvc/db/handle.hpp"
#include "mvc/results/json_of.hpp"

namespace app {

/// The answers of one action (or one step of it) for each way its database work can fail.
struct DbAnswers {
    std::string_view query_failed = msg::kQueryFailed;
    std::string_view read_failed = msg::kReadFailed;
    std::string_view exec_failed;  ///< the action's own write failure; empty: query_failed
    std::string_view duplicate;    ///< for error 1062; empty: exec_failed

    /// A reading action's (or step's) answers: the shared ones unless it names its own.
    static DbAnswers Reads(std::string_view read_failed = msg::kReadFailed,
                           std::string_view query_failed = msg::kQueryFailed) {
        return {query_failed, read_failed, {}, {}};
    }
    /// A writing action's answers: its failure text and, for an insert, its duplicate-key text.
    static DbAnswers Writes(std::string_view failed, std::string_view duplicate = {}) {
        return {msg::kQueryFailed, msg::kReadFailed, failed, duplicate};
    }
    /// One answer for every kind of failure.
    static DbAnswers All(std::string_view text) { return {text, text, text, {}}; }
};

/// Base of the controllers that reach the database: one handle per action, opened from db.spec,
/// with every failure mapped to the action's answer in one place.
class DbController : public mvc::Controller {
protected:
    using Handle = mvc::db::Handle;
    using ResultSet = mvc::db::ResultSet;

    /// Validates `record` into the request's validation context; false when any rule failed
    /// (or errors were already pending), and the action answers "Validasi gagal".
    template <class R>
    bool Valid(const R& record) const {
        record.Validate(Cx().validation);
        return !Cx().validation.HasErrors();
    }

    /// Opens the handle, runs `body(handle)` and returns its result. A malformed data source name
    /// answers "Koneksi database gagal"; a failed query, read or statement answers the matching
    /// text of `answers`, or the text a Step inside the body chose. Result sets opened by the
    /// body are closed before the handle.
    template <class Body>
    mvc::Result WithDb(DbAnswers answers, Body&& body) const {
        try {
            auto db = Handle::Open(DataSourceName(), ConnectionPool());
            return std::forward<Body>(body)(db);
        } catch (const mvc::db::Error& e) {
            return mvc::Text(Answer(answers, e));
        } catch (const Answered& answered) {
            return mvc::Text(answered.text);
        }
    }

    /// WithDb with the whole body in one transaction on one connection: committed when the body
    /// returns its answer, rolled back at the first failure, so a failed request leaves nothing
    /// stored. A failure to begin or commit answers the action's own write failure.
    template <class Body>
    mvc::Result InTransaction(DbAnswers answers, Body&& body) const {
        return WithDb(answers, [&](Handle& db) {
            try {
                db.Begin();
                auto result = std::forward<Body>(body)(db);
                db.Commit();
                return result;
            } catch (...) {
                db.Rollback();
                throw;
            }
        });
    }

    /// Runs one step of an action whose failures have answers of their own: a database failure
    /// inside `step` answers the matching text of `answers` instead of the action's. Returns what
    /// `step` returns.
    template <class Fn>
    static decltype(auto) Step(const DbAnswers& answers, Fn&& step) {
        try {
            return std::forward<Fn>(step)();
        } catch (const mvc::db::Error& e) {
            throw Answered{Answer(answers, e)};
        }
    }
    /// Step with one answer for every failure.
    template <class Fn>
    static decltype(auto) Step(std::string_view text, Fn&& step) {
        return Step(DbAnswers::All(text), std::forward<Fn>(step));
    }

    /// Reads every remaining row with `read(rows, record)` into a fresh record each, in order.
    template <class R, class ReadRow>
    static std::vector<R> ReadAll(ResultSet& rows, ReadRow&& read) {
        std::vector<R> list;
        while (rows.Next()) {
            R record{};
            read(rows, record);
            list.push_back(std::move(record));
        }
        return list;
    }
    /// Reads every remaining row into the record's scalar fields, in declaration order.
    template <class R>
    static std::vector<R> ReadAll(ResultSet& rows) {
        return ReadAll<R>(rows, [](ResultSet& row, R& record) { row.ReadScalars(record); });
    }

    /// The single value of a query that always returns one row (a count, an insert ID); a
    /// missing row counts as a failed read.
    template <class T, class... P>
    static T QueryValue(Handle& db, std::string_view sql, const P&... args) {
        auto row = db.QueryRow<T>(sql, args...);
        if (!row) throw mvc::db::Error(mvc::db::Error::Kind::kRead, "the query returned no row");
        return std::get<0>(*row);
    }

private:
    /// A failure already turned into its answer by a Step.
    struct Answered {
        std::string_view text;
    };

    std::string_view DataSourceName() const;
    mvc::db::Pool* ConnectionPool() const;
    /// The answer to `error`, logged and counted.
    static std::string_view Answer(const DbAnswers& answers, const mvc::db::Error& error);
    static std::string_view AnswerText(const DbAnswers& answers, const mvc::db::Error& error);
};

}  // namespace app
