#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "app/controllers/messages.hpp"
#include "mvc/action/action_table.hpp"
#include "mvc/db/handle.hpp"
#include "mvc/results/json_of.hpp"

namespace app {

/// The answers of one action for each way its database work can fail.
struct DbAnswers {
    std::string_view query_failed = msg::kQueryFailed;
    std::string_view read_failed = msg::kReadFailed;
    std::string_view exec_failed = msg::kInsertFailed;  ///< the action's own write failure
    std::string_view duplicate;                         ///< for error 1062; empty: exec_failed

    /// The shared answers of a reading action.
    static DbAnswers Reads() { return {}; }
    /// A writing action's answers: its failure text and, for an insert, its duplicate-key text.
    static DbAnswers Writes(std::string_view failed, std::string_view duplicate = {}) {
        return {msg::kQueryFailed, msg::kReadFailed, failed, duplicate};
    }
};

/// Base of the controllers that reach the database: one handle per action, opened from db.spec,
/// with every failure mapped to the action's answer in one place.
class DbController : public mvc::Controller {
protected:
    /// Opens the handle, runs `body(handle)` and returns its result. A malformed data source name
    /// answers "Koneksi database gagal"; a failed query, read or statement answers the matching
    /// text of `answers`. Result sets opened by the body are closed before the handle.
    template <class Body>
    mvc::Result WithDb(DbAnswers answers, Body&& body) const {
        try {
            auto db = mvc::db::Handle::Open(DataSourceName());
            return std::forward<Body>(body)(db);
        } catch (const mvc::db::Error& e) {
            return mvc::Text(std::string(Answer(answers, e)));
        }
    }

    /// Reads every remaining row with `read(rows, record)` into a fresh record each, in order.
    template <class R, class ReadRow>
    static std::vector<R> ReadAll(mvc::db::ResultSet& rows, ReadRow&& read) {
        std::vector<R> list;
        while (rows.Next()) {
            R record{};
            read(rows, record);
            list.push_back(std::move(record));
        }
        return list;
    }

private:
    std::string_view DataSourceName() const;
    static std::string_view Answer(const DbAnswers& answers, const mvc::db::Error& error);
};

}  // namespace app
