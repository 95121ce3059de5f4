// The room actions over HTTP against the real database: the listings, creation with its
// duplicate code, the player list and key player replaced whole, the removal of a room left
// without players, and the removals by ID.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "tests/support/server_with_db.hpp"

namespace {

using nlohmann::json;
using testing_support::DbServerTest;
using testing_support::kJsonType;
using testing_support::ServerWithDb;

// The seeded rooms as Stored() renders them right after SetUp, by ID. Room 3 has an empty player
// and keyPlayer, so its fields collapse to "KOSONG:::0" because CONCAT_WS keeps empty strings.
// Room 12's code is the text "12", which the delete-by-code rows use to tell an ID from a code.
constexpr const char* kRooms = "1:ALG7K2:1,2,4:1:1|2:SQL3MX:2,3:2:5|3:KOSONG:::0|12:12:9:9:1";

// Each test starts from the same four rooms, so every expected Stored() string is kRooms with only
// that test's own changes applied.
class RoomTest : public DbServerTest {
protected:
    void SetUp() override {
        DbServerTest::SetUp();
        // A skipped base fixture leaves no database to seed, so the insert is not attempted.
        if (IsSkipped()) return;
        // The IDs are explicit so the expected strings can name them. The next generated ID after
        // 12 is 13, which the Creating rows rely on for "13:BARU1:4:4:3".
        db_->Run("INSERT INTO room (ID, kode, player, keyPlayer, ID_materi) VALUES (1, 'ALG7K2', '1,2,4', '1', 1), "
                 "(2, 'SQL3MX', '2,3', '2', 5), (3, 'KOSONG', '', '', 0), (12, '12', '9', '9', 1)");
    }

    // Sends the body as JSON text with kJsonType and returns only the reply body. Without a body
    // argument, "{}" is sent.
    std::string Send(const std::string& method, const std::string& target, const json& body = json::object()) const {
        return server_->Send(method, target, kJsonType, body.dump()).body;
    }

    // The IDs of a room list, in the order answered.
    std::vector<int> ListedIds(const std::string& target) const {
        // Checks the content type first, then parses with exceptions off. A plain-text error body
        // then records a failure and yields an empty list instead of aborting the whole test.
        const auto reply = server_->Get(target);
        EXPECT_EQ(reply.Header("Content-Type"), "application/json; charset=utf-8") << reply.body;
        const auto list = json::parse(reply.body, nullptr, false);
        std::vector<int> ids;
        if (!list.is_array()) {
            ADD_FAILURE() << reply.body;
            return ids;
        }
        // IDs are collected in the order answered; callers sort them when order is not what they
        // check.
        for (const auto& room : list) ids.push_back(room["ID"].get<int>());
        return ids;
    }

    // Every stored room as "ID:kode:player:keyPlayer:ID_materi", by ID, joined by "|".
    std::string Stored() const {
        // Reads through a connection opened from db_, so it shows what the server's requests left
        // in the table.
        auto db = db_->Open();
        // CONCAT_WS joins with ':' and keeps empty strings, so an emptied player list shows as
        // "SQL3MX::2:5". ORDER BY ID makes the result independent of insertion order.
        auto rows = db.Query("SELECT CONCAT_WS(':', ID, kode, player, keyPlayer, ID_materi) FROM room ORDER BY ID");
        std::string all;
        while (rows.Next()) {
            std::string row;
            rows.Read(row);
            // The "|" goes only between rows, so an empty table gives "".
            all += (all.empty() ? "" : "|") + row;
        }
        return all;
    }
};

// The ID, Kode, KeyPlayer and IDMateri in the body differ from every stored room, so any of them
// reaching a column would show in Stored().
json Players(const std::string& list) {
    // The other fields are sent too, to show that only the list is used.
    return {{"ID", 3}, {"Kode", "LAIN"}, {"PlayerList", list}, {"KeyPlayer", "8"}, {"IDMateri", 7}};
}

// Only KeyPlayer varies; the other fields are fixed decoys, as in Players.
json KeyPlayer(const std::string& key) {
    return {{"ID", 3}, {"Kode", "LAIN"}, {"PlayerList", "8,9"}, {"KeyPlayer", key}, {"IDMateri", 7}};
}

// An ID of 0, a negative ID and a non-numeric ID all list every room. An unknown ID lists nothing.
// Material 0 lists only room 3.
TEST_F(RoomTest, ListingsAllByIdAndByMaterial) {
    struct Row {
        const char* target;
        std::vector<int> ids;
    } rows[] = {
        {"/api/room", {1, 2, 3, 12}},
        {"/api/room/0", {1, 2, 3, 12}},
        {"/api/room/-4", {1, 2, 3, 12}},
        {"/api/room/x", {1, 2, 3, 12}},  // binds 0
        {"/api/room/2", {2}},
        {"/api/room/50", {}},
        {"/api/room/materi/1", {1, 12}},
        {"/api/room/materi/0", {3}},  // the rooms of material 0, never every room
        {"/api/room/materi/-1", {}},
        {"/api/room/materi/9", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        auto ids = ListedIds(row.target);
        // Sorting makes only the set of IDs matter, not the order the server answered them in.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, row.ids);
    }
    // The raw body is checked because ListedIds would accept any empty array. An empty result is
    // answered as "[]", not as null.
    EXPECT_EQ(server_->Get("/api/room/50").body, "[]");
}

// Pins the exact serialization. The zero timestamps and null DeletedAt come before the room
// fields, and the keys are Kode, PlayerList, KeyPlayer and IDMateri rather than the column names.
TEST_F(RoomTest, ListedRoomsCarryTheZeroHeader) {
    EXPECT_EQ(server_->Get("/api/room/2").body,
              R"([{"CreatedAt":"0001-01-01T00:00:00Z","UpdatedAt":"0001-01-01T00:00:00Z","DeletedAt":null,)"
              R"("ID":2,"Kode":"SQL3MX","PlayerList":"2,3","KeyPlayer":"2","IDMateri":5}])");
}

// The rows share one database and run in order, so each accepted row takes the next generated ID
// (13, 14, 15). The refused rows come after those and add nothing.
TEST_F(RoomTest, Creating) {
    const std::string too_long(40, 'x');  // longer than the column: refused in strict mode
    struct Row {
        const char* name;
        json body;
        const char* answer;
        const char* added;  // the stored row it adds, or nullptr
    } rows[] = {
        {"new code", {{"Kode", "BARU1"}, {"PlayerList", "4"}, {"KeyPlayer", "4"}, {"IDMateri", 3}},
         "Data room berhasil ditambahkan", "13:BARU1:4:4:3"},
        {"ID of the record not used", {{"ID", 2}, {"Kode", "BARU2"}}, "Data room berhasil ditambahkan",
         "14:BARU2:::0"},
        {"blank code", {{"Kode", " "}}, "Data room berhasil ditambahkan", "15: :::0"},
        {"code in use", {{"Kode", "SQL3MX"}, {"PlayerList", "7"}}, "Kode room sudah ada", nullptr},
        {"no code", {{"Kode", ""}, {"PlayerList", "7"}}, "Validasi gagal", nullptr},
        {"list too long for the column", {{"Kode", "PANJANG"}, {"PlayerList", too_long}}, "Insert data gagal",
         nullptr},
    };
    // expected grows with each accepted row, so each check compares the whole table, including
    // rows added in earlier iterations.
    std::string expected = kRooms;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Send("POST", "/api/room", row.body), row.answer);
        // After "new code", for example, expected is kRooms followed by "|13:BARU1:4:4:3".
        if (row.added) expected += std::string("|") + row.added;
        EXPECT_EQ(Stored(), expected);
    }
}

TEST_F(RoomTest, PlayerListIsReplacedWhole) {
    // Player 2 leaves: exactly the list sent is stored, nothing is merged.
    EXPECT_EQ(Send("PUT", "/api/room/1/player", Players("1,4")), "Data player baru berhasil ditambahkan");
    // The decoy KeyPlayer "8" and IDMateri 7 in the body leave room 1's keyPlayer at 1 and its
    // material at 1.
    EXPECT_EQ(Stored(), "1:ALG7K2:1,4:1:1|2:SQL3MX:2,3:2:5|3:KOSONG:::0|12:12:9:9:1");
    EXPECT_EQ(Send("PUT", "/api/room/1/player", Players("4,7,1")), "Data player baru berhasil ditambahkan");
    EXPECT_EQ(Stored(), "1:ALG7K2:4,7,1:1:1|2:SQL3MX:2,3:2:5|3:KOSONG:::0|12:12:9:9:1");
    // Forty characters exceed the player column, so the update is refused and the previous list
    // "4,7,1" stays.
    EXPECT_EQ(Send("PUT", "/api/room/1/player", Players(std::string(40, '1'))), "Update data gagal");
    EXPECT_EQ(Stored(), "1:ALG7K2:4,7,1:1:1|2:SQL3MX:2,3:2:5|3:KOSONG:::0|12:12:9:9:1");
}

// Emptying a room's list removes the room altogether, yet the answer is still the update's success
// message.
TEST_F(RoomTest, EmptyPlayerListRemovesTheRoom) {
    EXPECT_EQ(Send("PUT", "/api/room/2/player", Players("")), "Data player baru berhasil ditambahkan");
    // Once removed, room 2 no longer lists by its ID.
    EXPECT_EQ(server_->Get("/api/room/2").body, "[]");
    EXPECT_EQ(Stored(), "1:ALG7K2:1,2,4:1:1|3:KOSONG:::0|12:12:9:9:1");
}

// The trigger refuses every delete on room, which exposes how each removal path answers when its
// delete fails.
TEST_F(RoomTest, RefusedRemovalOfAnEmptiedRoomIsAnswered) {
    db_->Run("CREATE TRIGGER room_kept BEFORE DELETE ON room FOR EACH ROW "
             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'rooms are kept'");
    // The failure answer comes from the removal step, not from the list update that ran before it.
    EXPECT_EQ(Send("PUT", "/api/room/2/player", Players("")), "Delete data gagal");
    // The list was emptied before the removal was refused.
    EXPECT_EQ(Stored(), "1:ALG7K2:1,2,4:1:1|2:SQL3MX::2:5|3:KOSONG:::0|12:12:9:9:1");
    // Deletes by ID and by code reach the same refused delete and give the same message.
    EXPECT_EQ(server_->Send("DELETE", "/api/room/id/1").body, "Delete data gagal");
    // "1" is all digits, so it is taken as room ID 1 and reaches the trigger.
    EXPECT_EQ(server_->Send("DELETE", "/api/room/kode/1").body, "Delete data gagal");
    // A list that is not empty removes nothing, so the trigger is never reached.
    EXPECT_EQ(Send("PUT", "/api/room/2/player", Players("3")), "Data player baru berhasil ditambahkan");
    EXPECT_EQ(Stored(), "1:ALG7K2:1,2,4:1:1|2:SQL3MX:3:2:5|3:KOSONG:::0|12:12:9:9:1");
}

// The key player is replaced as sent. An empty string is stored as is, and only text too long for
// the column is refused.
TEST_F(RoomTest, KeyPlayerIsReplaced) {
    EXPECT_EQ(Send("PUT", "/api/room/1/key-player", KeyPlayer("4")), "Data key player baru berhasil ditambahkan");
    EXPECT_EQ(Stored(), "1:ALG7K2:1,2,4:4:1|2:SQL3MX:2,3:2:5|3:KOSONG:::0|12:12:9:9:1");
    EXPECT_EQ(Send("PUT", "/api/room/1/key-player", KeyPlayer("")), "Data key player baru berhasil ditambahkan");
    EXPECT_EQ(Stored(), "1:ALG7K2:1,2,4::1|2:SQL3MX:2,3:2:5|3:KOSONG:::0|12:12:9:9:1");
    // Forty characters exceed the column, so the key player stays empty.
    EXPECT_EQ(Send("PUT", "/api/room/1/key-player", KeyPlayer(std::string(40, '4'))), "Update data gagal");
    EXPECT_EQ(Stored(), "1:ALG7K2:1,2,4::1|2:SQL3MX:2,3:2:5|3:KOSONG:::0|12:12:9:9:1");
}

// A PUT or DELETE naming no row still answers success. Comparing against kRooms after each row
// shows nothing changed. In particular, an empty list for room 0 removes no room, not even room 3
// of material 0.
TEST_F(RoomTest, UnknownIdsAnswerSuccessAndChangeNothing) {
    struct Row {
        const char* method;
        const char* target;
        json body;
        const char* answer;
    } rows[] = {
        {"PUT", "/api/room/77/player", Players("1,2"), "Data player baru berhasil ditambahkan"},
        {"PUT", "/api/room/77/player", Players(""), "Data player baru berhasil ditambahkan"},
        {"PUT", "/api/room/0/player", Players(""), "Data player baru berhasil ditambahkan"},
        {"PUT", "/api/room/77/key-player", KeyPlayer("1"), "Data key player baru berhasil ditambahkan"},
        {"DELETE", "/api/room/id/77", json::object(), "Data room berhasil dihapus"},
        {"DELETE", "/api/room/id/-1", json::object(), "Data room berhasil dihapus"},
        {"DELETE", "/api/room/kode/77", json::object(), "Data room berhasil dihapus"},
    };
    // The rows share one database. Because each row leaves it as seeded, every row is checked
    // against the same kRooms.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.method) + " " + row.target);
        EXPECT_EQ(Send(row.method, row.target, row.body), row.answer);
        EXPECT_EQ(Stored(), kRooms);
    }
}

// The second delete finds nothing, yet it answers the same success message.
TEST_F(RoomTest, DeletingById) {
    EXPECT_EQ(server_->Send("DELETE", "/api/room/id/2").body, "Data room berhasil dihapus");
    EXPECT_EQ(server_->Send("DELETE", "/api/room/id/2").body, "Data room berhasil dihapus");
    EXPECT_EQ(Stored(), "1:ALG7K2:1,2,4:1:1|3:KOSONG:::0|12:12:9:9:1");
}

// From the rows below, only text made of decimal digits, at most 20 of them, whose value fits in
// 64 bits is read as a room ID. Any other text removes nothing.
TEST_F(RoomTest, DeletingByCodeTakesOnlyDigitsAsTheRoomsId) {
    struct Row {
        const char* kode;  // as sent in the path
        const char* left;  // the rooms left afterwards
    } rows[] = {
        {"1abc", kRooms},  // the database alone would read 1 and remove room 1
        {"ABC", kRooms},
        {"SQL3MX", kRooms},  // a room code is not an ID
        {"%201", kRooms},    // " 1"
        {"1%20", kRooms},    // "1 "
        {"-1", kRooms},
        {"1.0", kRooms},
        {"000000000000000000001", kRooms},  // 21 digits
        {"18446744073709551616", kRooms},   // beyond every ID
        {"12", "1:ALG7K2:1,2,4:1:1|2:SQL3MX:2,3:2:5|3:KOSONG:::0"},  // room 12, not the room coded "12"
        {"00000000000000000002", "1:ALG7K2:1,2,4:1:1|3:KOSONG:::0"},  // 20 digits
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kode);
        // Every path answers success whether or not a room went, so only Stored() shows the
        // difference. After the "12" row removes room 12, the last row starts from three rooms.
        EXPECT_EQ(server_->Send("DELETE", std::string("/api/room/kode/") + row.kode).body, "Data room berhasil dihapus");
        EXPECT_EQ(Stored(), row.left);
    }
}

// A second server with a single route maps DELETE /rooms-by-code to Room.DeleteByCode with no path
// parameter. kode then comes from the query string, which lets both an absent kode and an empty
// kode be sent.
TEST_F(RoomTest, DeletingByAnEmptyCodeRemovesNothing) {
    ServerWithDb server(db_->Dsn(), {}, "DELETE /rooms-by-code Room.DeleteByCode\n");
    ASSERT_TRUE(server.Started());
    EXPECT_EQ(server.Send("DELETE", "/rooms-by-code").body, "Data room berhasil dihapus");
    EXPECT_EQ(server.Send("DELETE", "/rooms-by-code?kode=").body, "Data room berhasil dihapus");
    // Neither the missing nor the empty kode removed a room.
    EXPECT_EQ(Stored(), kRooms);
    // "3" is read as room ID 3, the room coded KOSONG.
    EXPECT_EQ(server.Send("DELETE", "/rooms-by-code?kode=3").body, "Data room berhasil dihapus");
    EXPECT_EQ(Stored(), "1:ALG7K2:1,2,4:1:1|2:SQL3MX:2,3:2:5|12:12:9:9:1");
}

// Eight PUTs of distinct lists run at once on room 1. The stored list must then equal exactly one
// of the sent lists, never a mix of two.
TEST_F(RoomTest, ConcurrentListsEachStayWhole) {
    constexpr int kWriters = 8;
    std::set<std::string> sent;
    std::vector<std::future<std::string>> replies;
    for (int i = 0; i < kWriters; ++i) {
        // For i = 3, this gives "3,13,23"; no two writers share a list.
        const auto list = std::to_string(i) + "," + std::to_string(i + 10) + "," + std::to_string(i + 20);
        sent.insert(list);
        replies.push_back(
            std::async(std::launch::async, [this, list] { return Send("PUT", "/api/room/1/player", Players(list)); }));
    }
    for (auto& reply : replies) EXPECT_EQ(reply.get(), "Data player baru berhasil ditambahkan");
    const auto room = json::parse(server_->Get("/api/room/1").body);
    ASSERT_EQ(room.size(), 1u);
    // count() on a set is 0 or 1, so this holds only when the stored list is one of the sent
    // lists.
    EXPECT_TRUE(sent.count(room[0]["PlayerList"].get<std::string>())) << room.dump();
}

// A NULL player list for room 12 makes the listings that include room 12 fail with the read
// message. The material 5 listing, which holds only room 2, still succeeds, so the failure comes
// from reading a row, not from the query.
TEST_F(RoomTest, FailuresAnswerTheirMessages) {
    db_->Run("ALTER TABLE room MODIFY player VARCHAR(32) NULL; UPDATE room SET player = NULL WHERE ID = 12");
    EXPECT_EQ(server_->Get("/api/room/0").body, "Baca data gagal");
    EXPECT_EQ(server_->Get("/api/room/materi/1").body, "Baca data gagal");
    EXPECT_EQ(ListedIds("/api/room/materi/5"), std::vector<int>{2});

    // With the table gone, each action answers the message of its own failing statement.
    db_->Run("DROP TABLE room");
    struct Row {
        const char* method;
        const char* target;
        json body;
        const char* answer;
    } rows[] = {
        {"GET", "/api/room/0", json::object(), "Query gagal"},
        {"GET", "/api/room/1", json::object(), "Query gagal"},
        {"GET", "/api/room/materi/1", json::object(), "Query gagal"},
        {"POST", "/api/room", {{"Kode", "BARU"}}, "Insert data gagal"},
        {"PUT", "/api/room/1/player", Players("1"), "Update data gagal"},
        {"PUT", "/api/room/1/key-player", KeyPlayer("1"), "Update data gagal"},
        {"DELETE", "/api/room/id/1", json::object(), "Delete data gagal"},
        {"DELETE", "/api/room/kode/1", json::object(), "Delete data gagal"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.method) + " " + row.target);
        EXPECT_EQ(Send(row.method, row.target, row.body), row.answer);
    }
}

TEST(RoomWithoutDatabase, ValidationComesBeforeTheDatabase) {
    // "no-slash-here" is not a usable data source name, so opening the database fails for every
    // request that gets that far.
    ServerWithDb server("no-slash-here");
    ASSERT_TRUE(server.Started());
    auto send = [&](const char* method, const char* target, const json& body) {
        return server.Send(method, target, kJsonType, body.dump()).body;
    };
    // An empty Kode is refused before the database is touched; the non-empty "A" gets as far as
    // the failed connection.
    EXPECT_EQ(send("POST", "/api/room", {{"Kode", ""}}), "Validasi gagal");
    EXPECT_EQ(send("POST", "/api/room", {{"Kode", "A"}}), "Koneksi database gagal");
    EXPECT_EQ(server.Get("/api/room/0").body, "Koneksi database gagal");
    EXPECT_EQ(server.Get("/api/room/materi/1").body, "Koneksi database gagal");
    EXPECT_EQ(send("PUT", "/api/room/1/player", Players("")), "Koneksi database gagal");
    EXPECT_EQ(send("PUT", "/api/room/1/key-player", KeyPlayer("1")), "Koneksi database gagal");
    EXPECT_EQ(send("DELETE", "/api/room/id/1", json::object()), "Koneksi database gagal");
    // A text that names no room still opens the handle first.
    EXPECT_EQ(send("DELETE", "/api/room/kode/1abc", json::object()), "Koneksi database gagal");
}

}  // namespace
