/*
 * Resolves the data source and connection pool from the application state, and turns a database
 * error into the action's answer text, logging and counting it on the way.
 */
#include "app/controllers/db_controller.hpp"

#include "app/metrics.hpp"

#include "mvc/app_state.hpp"
#include "mvc/log/log.hpp"
#include "mvc/startup/environment.hpp"

namespace app {

std::string_view DbController::DataSourceName() const { return Cx().app.env.settings.db_spec; }

mvc::db::Pool* DbController::ConnectionPool() const { return Cx().app.db_pool.get(); }

std::string_view DbController::Answer(const DbAnswers& answers, const mvc::db::Error& error) {
    // The server's own message may name tables and values, never the password.
    mvc::log::App().warn("Database failure: {}", error.what());
    const auto answer = AnswerText(answers, error);
    metrics::CountDbFailure(error, answer);
    return answer;
}

std::string_view DbController::AnswerText(const DbAnswers& answers, const mvc::db::Error& error) {
    using Kind = mvc::db::Error::Kind;
    switch (error.kind) {
        case Kind::kConnect: return msg::kConnectFailed;
        case Kind::kQuery: return answers.query_failed;
        case Kind::kRead: return answers.read_failed;
        case Kind::kExec:
            // A duplicate key gets its own text only when the action gave one. Otherwise an empty
            // exec_failed falls back to query_failed.
            if (error.server_errno == mvc::db::kDuplicateKey && !answers.duplicate.empty()) return answers.duplicate;
            return answers.exec_failed.empty() ? answers.query_failed : answers.exec_failed;
    }
    // Reached for a kind value the switch does not list.
    return msg::kQueryFailed;
}

}  // namespace app
