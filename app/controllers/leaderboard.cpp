/*
 * Reads and writes leaderboard scores through WithDb. The reads give the top ten by score, over
 * all materials or in one, each with the player's student row, and one player's score in one
 * material. The writes insert and update a score, and each write validates the record first.
 * Failures answer the shared texts or the action's own.
 */
#include "app/controllers/leaderboard.hpp"

namespace app {

using models::Leaderboard;

mvc::Result LeaderboardController::Index(std::int64_t ID_materi) {
    return WithDb(DbAnswers::Reads(), [&](Handle& db) {
        // An ID_materi of zero or below means all materials; a positive one filters by it.
        auto rows = ID_materi <= 0
                        ? db.Query("SELECT leaderboard.*, mahasiswa.* FROM `leaderboard` LEFT JOIN mahasiswa on "
                                   "mahasiswa.ID=leaderboard.ID_player ORDER BY skor DESC LIMIT 10")
                        : db.Query("SELECT leaderboard.*, mahasiswa.* FROM `leaderboard` LEFT JOIN mahasiswa on "
                                   "mahasiswa.ID=leaderboard.ID_player WHERE ID_materi=? ORDER BY skor DESC LIMIT 10",
                                   ID_materi);
        // The entry's four columns, then the student's six; an entry whose student is gone is
        // listed with an all-zero Mahasiswa.
        return mvc::JsonOf(ReadAll<Leaderboard>(rows, [](ResultSet& row, Leaderboard& entry) {
            row.Read(mvc::db::Columns<Leaderboard>{entry}, mvc::db::Joined(entry.Mahasiswa));
        }));
    });
}

mvc::Result LeaderboardController::GetHighScore(std::int64_t ID_player, std::int64_t ID_materi) {
    return WithDb(DbAnswers::All(msg::kQueryFailed), [&](Handle& db) {
        // Only the first matching row is read. No row answers -1 rather than a failure.
        const auto row = db.QueryRow<std::int64_t>(
            "SELECT Skor FROM leaderboard WHERE ID_player=? AND ID_materi=? LIMIT 1", ID_player, ID_materi);
        return mvc::JsonOf(row ? std::get<0>(*row) : std::int64_t{-1});
    });
}

mvc::Result LeaderboardController::Create(Leaderboard leaderboard) {
    // A record that fails validation is answered before any connection is opened.
    if (!Valid(leaderboard)) return mvc::Text(msg::kValidationFailed);
    // A duplicate-key error answers kIdLeaderboardExists; any other write failure answers
    // kInsertFailed.
    return WithDb(DbAnswers::Writes(msg::kInsertFailed, msg::kIdLeaderboardExists), [&](Handle& db) {
        db.Exec("INSERT INTO leaderboard (skor, ID_materi, ID_player) VALUES (?, ?, ?)", leaderboard.Skor,
                leaderboard.ID_materi, leaderboard.ID_player);
        return mvc::Text(msg::kLeaderboardCreated);
    });
}

mvc::Result LeaderboardController::Update(Leaderboard leaderboard) {
    if (!Valid(leaderboard)) return mvc::Text(msg::kValidationFailed);
    return WithDb(DbAnswers::Writes(msg::kUpdateFailed), [&](Handle& db) {
        // The stored score is replaced by the one sent, also by a lower one.
        db.Exec("UPDATE leaderboard SET skor=? WHERE ID_materi=? AND ID_player=?", leaderboard.Skor,
                leaderboard.ID_materi, leaderboard.ID_player);
        return mvc::Text(msg::kLeaderboardUpdated);
    });
}

}  // namespace app
