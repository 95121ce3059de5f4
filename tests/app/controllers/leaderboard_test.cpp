// The leaderboard actions over HTTP against the real database: the top ten overall and per
// material with each player's student record, one player's score, and the writes of a score.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/server_with_db.hpp"

namespace {

using nlohmann::json;
using testing_support::DbServerTest;
using testing_support::kJsonType;
using testing_support::ServerWithDb;

// Seeds fourteen students and exercises /api/leaderboard. The routes cover top-ten lists by score
// (all materials for an ID of 0 or below, otherwise one material), each entry joined with its
// student record, one player's score in one material, and POST/PUT writes keyed by material and
// player. AddScores adds entries only for the tests that need them. Student and kNoStudent build
// the expected joined record for a present or a missing student. Stored reads the leaderboard rows
// by ID, so writes are checked in the table itself. The final test uses a malformed connection
// name to show that validation comes before any connection.
class LeaderboardTest : public DbServerTest {
protected:
    void SetUp() override {
        DbServerTest::SetUp();
        if (IsSkipped()) return;
        // Students 1 to 14: "p<ID>@kampus.ac.id", coin ten times the ID, power-ups the ID, the
        // first an administrator.
        for (int id = 1; id <= 14; ++id) {
            const auto n = std::to_string(id);
            db_->Run("INSERT INTO mahasiswa (ID, email, nama, coin, powerups, isAdmin) VALUES (" + n + ", 'p" + n +
                     "@kampus.ac.id', 'Pemain " + n + "', " + std::to_string(id * 10) + ", " + n + ", " +
                     (id == 1 ? "1" : "0") + ")");
        }
    }

    // Material 1: players 1 to 12 scoring 110, 120, ... 220; material 2: three entries, two of
    // them above every score of material 1.
    void AddScores() const {
        // Player 1 scores 110 and player 12 scores 220, so the top ten of material 1 leave out 110
        // and 120.
        for (int player = 1; player <= 12; ++player) {
            db_->Run("INSERT INTO leaderboard (skor, ID_materi, ID_player) VALUES (" + std::to_string(100 + 10 * player) +
                     ", 1, " + std::to_string(player) + ")");
        }
        // 500 and 400 beat every score of material 1, so an overall list starts with them. Player
        // 1's 50 falls below everything.
        db_->Run("INSERT INTO leaderboard (skor, ID_materi, ID_player) VALUES (500, 2, 13), (400, 2, 14), (50, 2, 1)");
    }

    json GetJson(const std::string& target) const {
        auto reply = server_->Get(target);
        // Every call checks the content type and streams the body on a mismatch. Parsing without
        // exceptions turns a text answer into a discarded value, which fails is_array.
        EXPECT_EQ(reply.Header("Content-Type"), "application/json; charset=utf-8") << reply.body;
        return json::parse(reply.body, nullptr, false);
    }

    std::string Send(const std::string& method, const json& body) const {
        return server_->Send(method, "/api/leaderboard", kJsonType, body.dump()).body;
    }

    // Every stored entry as "skor:ID_materi:ID_player", by ID, joined by "|".
    std::string Stored() const {
        auto db = db_->Open();
        // Rows are ordered by ID, so entries appear in insertion order.
        auto rows = db.Query("SELECT CONCAT_WS(':', skor, ID_materi, ID_player) FROM leaderboard ORDER BY ID");
        std::string all;
        while (rows.Next()) {
            std::string row;
            rows.Read(row);
            // The separator goes only between entries, so an empty table gives "".
            all += (all.empty() ? "" : "|") + row;
        }
        return all;
    }
};

// A write body. A zero in any of the three fields is what the tests use to trip validation.
json Entry(std::uint64_t skor, std::uint64_t materi, std::uint64_t player) {
    return {{"Skor", skor}, {"ID_materi", materi}, {"ID_player", player}};
}

json Student(std::uint64_t id) {
    const auto n = std::to_string(id);
    // Mirrors the seeding: Coin is ten times the ID, and only ID 1 is an administrator.
    return {{"ID", id},          {"Email", "p" + n + "@kampus.ac.id"}, {"Nama", "Pemain " + n},
            {"Coin", id * 10},   {"Powerups", id},                     {"IsAdmin", id == 1}};
}

// The expected Mahasiswa of an entry whose student row is gone: zero, empty or false in every
// field.
const json kNoStudent = {{"ID", 0}, {"Email", ""}, {"Nama", ""}, {"Coin", 0}, {"Powerups", 0}, {"IsAdmin", false}};

TEST_F(LeaderboardTest, TopTenByScoreWithEachStudent) {
    AddScores();
    struct Row {
        const char* target;
        // For the list of /0 and /-3: 500 and 400, then material 1 in descending order, cut after
        // ten at 150. Material 3 has no entries.
        std::vector<int> scores;
    } rows[] = {
        {"/api/leaderboard/1", {220, 210, 200, 190, 180, 170, 160, 150, 140, 130}},
        {"/api/leaderboard/0", {500, 400, 220, 210, 200, 190, 180, 170, 160, 150}},
        {"/api/leaderboard/-3", {500, 400, 220, 210, 200, 190, 180, 170, 160, 150}},
        {"/api/leaderboard/2", {500, 400, 50}},
        {"/api/leaderboard/3", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        const auto list = GetJson(row.target);
        ASSERT_TRUE(list.is_array());
        std::vector<int> scores;
        for (const auto& entry : list) {
            scores.push_back(entry["Skor"].get<int>());
            // Each entry's Mahasiswa must equal the full record of its ID_player.
            EXPECT_EQ(entry["Mahasiswa"], Student(entry["ID_player"].get<std::uint64_t>())) << entry.dump();
        }
        EXPECT_EQ(scores, row.scores);
    }
    // An empty list is written as "[]", not "null".
    EXPECT_EQ(server_->Get("/api/leaderboard/3").body, "[]");
}

TEST_F(LeaderboardTest, EntryCarriesItsStudentsRecord) {
    db_->Run("INSERT INTO leaderboard (ID, skor, ID_materi, ID_player) VALUES (7, 95, 4, 2)");
    // The exact text fixes both the field order and the nesting of the student record.
    EXPECT_EQ(server_->Get("/api/leaderboard/4").body,
              R"([{"ID":7,"Skor":95,"ID_materi":4,"ID_player":2,"Mahasiswa":{"ID":2,"Email":"p2@kampus.ac.id",)"
              R"("Nama":"Pemain 2","Coin":20,"Powerups":2,"IsAdmin":false}}])");
}

TEST_F(LeaderboardTest, EntryOfAStudentWhoIsGoneHasAnEmptyStudent) {
    AddScores();
    // The entries of students 12 and 13 stay stored.
    db_->Run("DELETE FROM mahasiswa WHERE ID IN (13, 12)");
    for (const char* target : {"/api/leaderboard/0", "/api/leaderboard/1", "/api/leaderboard/2"}) {
        SCOPED_TRACE(target);
        const auto list = GetJson(target);
        ASSERT_TRUE(list.is_array());
        ASSERT_FALSE(list.empty());
        for (const auto& entry : list) {
            const auto player = entry["ID_player"].get<std::uint64_t>();
            EXPECT_EQ(entry["Mahasiswa"], player == 12 || player == 13 ? kNoStudent : Student(player));
        }
    }
    // Player 13's 500 still leads the overall list, so entries of missing students are neither
    // dropped nor moved.
    EXPECT_EQ(GetJson("/api/leaderboard/0")[0]["ID_player"], 13);
}

TEST_F(LeaderboardTest, EntryThatCannotBeReadFailsTheList) {
    AddScores();
    // A negative score makes that material-2 row fail to read. Material 2's list answers "Baca
    // data gagal", while material 1's list, which lacks the row, still returns ten entries.
    db_->Run("ALTER TABLE leaderboard MODIFY skor BIGINT NULL DEFAULT 0; UPDATE leaderboard SET skor = -5 "
             "WHERE ID_materi = 2 AND ID_player = 1");
    EXPECT_EQ(server_->Get("/api/leaderboard/2").body, "Baca data gagal");
    EXPECT_EQ(GetJson("/api/leaderboard/1").size(), 10u);
}

TEST_F(LeaderboardTest, HighScoreOfOnePlayerInOneMaterial) {
    AddScores();
    struct Row {
        // The answer is the score as a JSON number. It is -1 for an unknown material, an unknown
        // player or a pair with no entry.
        const char* target;  // /api/leaderboard/<materi>/<player>
        const char* body;
    } rows[] = {
        {"/api/leaderboard/1/3", "130"},
        {"/api/leaderboard/2/1", "50"},
        {"/api/leaderboard/2/3", "-1"},  // the player has no entry in that material
        {"/api/leaderboard/5/1", "-1"},
        {"/api/leaderboard/1/99", "-1"},
        {"/api/leaderboard/0/0", "-1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        const auto reply = server_->Get(row.target);
        EXPECT_EQ(reply.Header("Content-Type"), "application/json; charset=utf-8");
        EXPECT_EQ(reply.body, row.body);
    }
}

TEST_F(LeaderboardTest, Creating) {
    struct Row {
        const char* name;
        json body;
        const char* answer;
        const char* stored;
    } rows[] = {
        {"new entry", Entry(300, 1, 2), "Data leaderboard berhasil ditambahkan", "300:1:2"},
        {"same player, other material", Entry(40, 2, 2), "Data leaderboard berhasil ditambahkan", "300:1:2|40:2:2"},
        {"second entry of the pair", Entry(900, 1, 2), "ID leaderboard sudah ada", "300:1:2|40:2:2"},
        {"no score", Entry(0, 3, 2), "Validasi gagal", "300:1:2|40:2:2"},
        {"no material", Entry(10, 0, 2), "Validasi gagal", "300:1:2|40:2:2"},
        {"no player", Entry(10, 3, 0), "Validasi gagal", "300:1:2|40:2:2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Send("POST", row.body), row.answer);
        EXPECT_EQ(Stored(), row.stored);
    }
}

TEST_F(LeaderboardTest, UpdatingReplacesTheScore) {
    // The update finds its entry by the material and player in the body. The score is replaced
    // even when it is lower, and a pair with no entry still answers success.
    db_->Run("INSERT INTO leaderboard (skor, ID_materi, ID_player) VALUES (300, 1, 2), (200, 1, 3)");
    struct Row {
        const char* name;
        json body;
        const char* answer;
        const char* stored;
    } rows[] = {
        {"lower score", Entry(120, 1, 2), "Data leaderboard berhasil diupdate", "120:1:2|200:1:3"},
        {"higher score", Entry(450, 1, 3), "Data leaderboard berhasil diupdate", "120:1:2|450:1:3"},
        {"pair without an entry", Entry(999, 2, 2), "Data leaderboard berhasil diupdate", "120:1:2|450:1:3"},
        {"score 0", Entry(0, 1, 2), "Validasi gagal", "120:1:2|450:1:3"},
        {"no player", Entry(10, 1, 0), "Validasi gagal", "120:1:2|450:1:3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Send("PUT", row.body), row.answer);
        EXPECT_EQ(Stored(), row.stored);
    }
    // The read reflects the lower score written by the first update.
    EXPECT_EQ(server_->Get("/api/leaderboard/1/2").body, "120");
}

TEST_F(LeaderboardTest, WithoutTheUniqueKeyEveryEntryIsStored) {
    // A deployment whose schema lets a pair have several entries.
    db_->Run("ALTER TABLE leaderboard DROP KEY uq_leaderboard_materi_player");
    EXPECT_EQ(Send("POST", Entry(70, 1, 2)), "Data leaderboard berhasil ditambahkan");
    EXPECT_EQ(Send("POST", Entry(80, 1, 2)), "Data leaderboard berhasil ditambahkan");
    EXPECT_EQ(Stored(), "70:1:2|80:1:2");
    // With two entries for the pair, either score may come back.
    const auto high = server_->Get("/api/leaderboard/1/2").body;
    EXPECT_TRUE(high == "70" || high == "80") << high;
    // The update rewrites every entry of the pair.
    EXPECT_EQ(Send("PUT", Entry(60, 1, 2)), "Data leaderboard berhasil diupdate");
    EXPECT_EQ(Stored(), "60:1:2|60:1:2");
}

TEST_F(LeaderboardTest, FailuresAnswerTheirMessages) {
    // Without the table each read answers "Query gagal", and the writes answer "Insert data gagal"
    // or "Update data gagal".
    db_->Run("DROP TABLE leaderboard");
    EXPECT_EQ(server_->Get("/api/leaderboard/0").body, "Query gagal");
    EXPECT_EQ(server_->Get("/api/leaderboard/1").body, "Query gagal");
    EXPECT_EQ(server_->Get("/api/leaderboard/1/2").body, "Query gagal");
    EXPECT_EQ(Send("POST", Entry(10, 1, 2)), "Insert data gagal");
    EXPECT_EQ(Send("PUT", Entry(10, 1, 2)), "Update data gagal");
}

TEST(LeaderboardWithoutDatabase, ValidationComesBeforeTheDatabase) {
    // A connection name without a slash cannot be opened.
    ServerWithDb server("no-slash-here");
    ASSERT_TRUE(server.Started());
    auto send = [&](const char* method, const json& body) {
        return server.Send(method, "/api/leaderboard", kJsonType, body.dump()).body;
    };
    for (const char* method : {"POST", "PUT"}) {
        SCOPED_TRACE(method);
        // A zero score is rejected before any connection attempt, while a valid entry gets as far
        // as the connection.
        EXPECT_EQ(send(method, Entry(0, 3, 9)), "Validasi gagal");
        EXPECT_EQ(send(method, Entry(5, 3, 9)), "Koneksi database gagal");
    }
    EXPECT_EQ(server.Get("/api/leaderboard/0").body, "Koneksi database gagal");
    EXPECT_EQ(server.Get("/api/leaderboard/1/2").body, "Koneksi database gagal");
}

}  // namespace
