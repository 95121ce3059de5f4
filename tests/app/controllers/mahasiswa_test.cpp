// The students over HTTP against the real database: lists, lookups by e-mail and the writes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "tests/support/server_with_db.hpp"

namespace {

using nlohmann::json;
using testing_support::DbServerTest;
using testing_support::kJsonType;
using testing_support::ServerWithDb;

// Seeds three students out of ID order and exercises the student routes. Lookups and field writes
// go by e-mail address, and the admin routes go by ID. The tests cover lists, single-value
// lookups, registration, field writes and deletes. ExtraRoutes adds a test-only route that lists
// every student. Stored reads the table back, so each write is checked in the database rather than
// through the API. The last test runs servers with an unreachable and with a malformed connection
// name to show the failure text of each step.
class MahasiswaTest : public DbServerTest {
protected:
    void SetUp() override {
        DbServerTest::SetUp();
        if (IsSkipped()) return;
        // Inserted out of ID order: the lists come by ID.
        db_->Run("INSERT INTO mahasiswa VALUES (5, 'budi@kampus.ac.id', 'Budi', 0, 0, 0),"
                 "(2, 'andi@kampus.ac.id', 'Andi', 150, 3, 1), (9, 'citra@kampus.ac.id', 'Citra', -1, 7, 0)");
    }
    // Lists every student, for the tests: the sample routes have no path without an address.
    std::string ExtraRoutes() const override { return "\nGET /t/mahasiswa Mahasiswa.Index\n"; }

    std::string Body(const std::string& target) const { return server_->Get(target).body; }
    std::string Send(const std::string& method, const std::string& target, const json& body) const {
        return server_->Send(method, target, kJsonType, body.dump()).body;
    }
    // Every student as "ID:email:nama:coin:powerups:isAdmin", by ID.
    std::string Stored() const {
        auto row = db_->Open().QueryRow<std::string>(
            "SELECT COALESCE(GROUP_CONCAT(CONCAT_WS(':', ID, email, nama, coin, powerups, isAdmin) ORDER BY ID "
            "SEPARATOR ','), '') FROM mahasiswa");
        return std::get<0>(*row);
    }
};

// The expected records in the server's field order, with IsAdmin as a JSON boolean.
constexpr const char* kAndi = R"({"ID":2,"Email":"andi@kampus.ac.id","Nama":"Andi","Coin":150,"Powerups":3,"IsAdmin":true})";
constexpr const char* kBudi = R"({"ID":5,"Email":"budi@kampus.ac.id","Nama":"Budi","Coin":0,"Powerups":0,"IsAdmin":false})";
constexpr const char* kCitra = R"({"ID":9,"Email":"citra@kampus.ac.id","Nama":"Citra","Coin":-1,"Powerups":7,"IsAdmin":false})";

TEST_F(MahasiswaTest, ListsComeInIdOrder) {
    // The rows come back as 2, 5, 9 although they were inserted as 5, 2, 9.
    EXPECT_EQ(Body("/t/mahasiswa"), std::string("[") + kAndi + "," + kBudi + "," + kCitra + "]");
    // A lookup by address answers an array, and an unknown address answers "[]".
    EXPECT_EQ(Body("/api/mahasiswa/budi@kampus.ac.id"), std::string("[") + kBudi + "]");
    EXPECT_EQ(Body("/api/mahasiswa/siapa@kampus.ac.id"), "[]");
    db_->Run("DELETE FROM mahasiswa");
    EXPECT_EQ(Body("/t/mahasiswa"), "[]");
}

TEST_F(MahasiswaTest, LookupsByAddress) {
    struct Row {
        const char* target;
        // An unknown address answers -1 for id, coin and power-ups, but false for admin.
        const char* answer;
    } rows[] = {
        {"/api/mahasiswa/andi@kampus.ac.id/id", "2"},
        {"/api/mahasiswa/andi@kampus.ac.id/coin", "150"},
        {"/api/mahasiswa/andi@kampus.ac.id/powerups", "3"},
        {"/api/mahasiswa/andi@kampus.ac.id/admin", "true"},
        {"/api/mahasiswa/budi@kampus.ac.id/coin", "0"},
        {"/api/mahasiswa/budi@kampus.ac.id/admin", "false"},
        // A stored -1 reads like an unknown address.
        {"/api/mahasiswa/citra@kampus.ac.id/coin", "-1"},
        {"/api/mahasiswa/siapa@kampus.ac.id/id", "-1"},
        {"/api/mahasiswa/siapa@kampus.ac.id/coin", "-1"},
        {"/api/mahasiswa/siapa@kampus.ac.id/powerups", "-1"},
        {"/api/mahasiswa/siapa@kampus.ac.id/admin", "false"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        const auto reply = server_->Get(row.target);
        EXPECT_EQ(reply.body, row.answer);
        EXPECT_EQ(reply.Header("Content-Type"), "application/json; charset=utf-8");
    }
}

TEST_F(MahasiswaTest, LookupThatCannotReadItsValueAnswersQueryFailure) {
    // A non-numeric coin makes the single-value read answer "Query gagal", while the full record
    // lookup answers "Baca data gagal".
    db_->Run("ALTER TABLE mahasiswa MODIFY coin VARCHAR(32) NOT NULL DEFAULT '';"
             "UPDATE mahasiswa SET coin = 'banyak' WHERE ID = 2");
    EXPECT_EQ(Body("/api/mahasiswa/andi@kampus.ac.id/coin"), "Query gagal");
    EXPECT_EQ(Body("/api/mahasiswa/andi@kampus.ac.id"), "Baca data gagal");
}

TEST_F(MahasiswaTest, Registering) {
    const std::string before = Stored();
    struct Row {
        const char* name;
        json body;
        const char* answer;
        // New rows take IDs 10 and 11 after the highest seeded ID 9. A taken address answers "ID
        // sudah ada", and a missing name or address is rejected. None of the rejected rows store
        // anything.
        const char* added;  // the new row, nullptr: none
    } rows[] = {
        // The record's ID is not used; zero coins, power-ups and flag are valid.
        {"new", {{"ID", 2}, {"Email", "dewi@kampus.ac.id"}, {"Nama", "Dewi"}}, "Data mahasiswa berhasil ditambahkan",
         "10:dewi@kampus.ac.id:Dewi:0:0:0"},
        {"every field", {{"Email", "eka@kampus.ac.id"}, {"Nama", "Eka"}, {"Coin", -5}, {"Powerups", 2}, {"IsAdmin", true}},
         "Data mahasiswa berhasil ditambahkan", "11:eka@kampus.ac.id:Eka:-5:2:1"},
        {"address taken", {{"Email", "andi@kampus.ac.id"}, {"Nama", "Andi Lain"}}, "ID sudah ada", nullptr},
        {"no name", {{"Email", "fajar@kampus.ac.id"}}, "Validasi gagal", nullptr},
        {"no address", {{"Nama", "Fajar"}}, "Validasi gagal", nullptr},
    };
    // The expected text grows only by the rows that add something.
    std::string stored = before;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Send("POST", "/api/mahasiswa", row.body), row.answer);
        if (row.added) stored += std::string(",") + row.added;
        EXPECT_EQ(Stored(), stored);
    }
}

TEST_F(MahasiswaTest, FieldWritersStoreTheSentValueWhole) {
    struct Row {
        const char* name;
        const char* method;
        const char* target;
        json body;
        const char* answer;
        // Each write stores only its own field from the body and ignores the others, and a missing
        // Coin stores 0. The rows run in order, so each expectation builds on the one before.
        // Granting and revoking give the same answer, and unknown targets answer success without a
        // change.
        const char* stored;
    } rows[] = {
        {"coin", "PUT", "/api/mahasiswa/andi@kampus.ac.id/coin", {{"Coin", 90}, {"Powerups", 99}}, "Coin berhasil diganti",
         "2:andi@kampus.ac.id:Andi:90:3:1"},
        {"coin missing: zero", "PUT", "/api/mahasiswa/andi@kampus.ac.id/coin", json::object(), "Coin berhasil diganti",
         "2:andi@kampus.ac.id:Andi:0:3:1"},
        {"power-ups", "PUT", "/api/mahasiswa/andi@kampus.ac.id/powerups", {{"Powerups", 12}}, "Powerups berhasil diganti",
         "2:andi@kampus.ac.id:Andi:0:12:1"},
        {"admin revoked", "PUT", "/api/admin/mahasiswa/2", {{"IsAdmin", false}}, "Akses admin baru berhasil diberikan",
         "2:andi@kampus.ac.id:Andi:0:12:0"},
        {"admin granted", "PUT", "/api/admin/mahasiswa/2", {{"IsAdmin", true}, {"Coin", 1}},
         "Akses admin baru berhasil diberikan", "2:andi@kampus.ac.id:Andi:0:12:1"},
        {"unknown address", "PUT", "/api/mahasiswa/siapa@kampus.ac.id/coin", {{"Coin", 5}}, "Coin berhasil diganti",
         "2:andi@kampus.ac.id:Andi:0:12:1"},
        {"unknown ID", "PUT", "/api/admin/mahasiswa/77", {{"IsAdmin", true}}, "Akses admin baru berhasil diberikan",
         "2:andi@kampus.ac.id:Andi:0:12:1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Send(row.method, row.target, row.body), row.answer);
        // Budi and Citra must stay untouched after every write.
        EXPECT_EQ(Stored(), std::string(row.stored) + ",5:budi@kampus.ac.id:Budi:0:0:0,9:citra@kampus.ac.id:Citra:-1:7:0");
    }
}

TEST_F(MahasiswaTest, Deleting) {
    EXPECT_EQ(server_->Send("DELETE", "/api/admin/mahasiswa/5").body, "Data mahasiswa berhasil dihapus");
    // A second delete of the same ID still answers success.
    EXPECT_EQ(server_->Send("DELETE", "/api/admin/mahasiswa/5").body, "Data mahasiswa berhasil dihapus");
    EXPECT_EQ(Stored(), "2:andi@kampus.ac.id:Andi:150:3:1,9:citra@kampus.ac.id:Citra:-1:7:0");
}

// A deployment whose schema lets an address belong to several students.
TEST_F(MahasiswaTest, SharedAddressWithoutTheUniqueKey) {
    // Without the key, student 12 can share Andi's address.
    db_->Run("ALTER TABLE mahasiswa DROP KEY uq_mahasiswa_email;"
             "INSERT INTO mahasiswa VALUES (12, 'andi@kampus.ac.id', 'Andi Dua', 7, 0, 0)");
    // The new row takes ID 13.
    EXPECT_EQ(Send("POST", "/api/mahasiswa", {{"Email", "andi@kampus.ac.id"}, {"Nama", "Andi Tiga"}}),
              "Data mahasiswa berhasil ditambahkan");
    const auto list = json::parse(Body("/api/mahasiswa/andi@kampus.ac.id"));
    // All three students with the address come back, in ID order.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["ID"], 2);
    EXPECT_EQ(list[1]["ID"], 12);
    // A single-value lookup may pick any of the three rows.
    const auto id = Body("/api/mahasiswa/andi@kampus.ac.id/id");
    EXPECT_TRUE(id == "2" || id == "12" || id == "13") << id;
    // The coin read is expected to give 44 even though the lookup may land on any of the three
    // rows.
    EXPECT_EQ(Send("PUT", "/api/mahasiswa/andi@kampus.ac.id/coin", {{"Coin", 44}}), "Coin berhasil diganti");
    EXPECT_EQ(Body("/api/mahasiswa/andi@kampus.ac.id/coin"), "44");
}

TEST(MahasiswaWithoutDatabase, FailuresAnswerTheirMessages) {
    struct Row {
        const char* name;
        const char* dsn;
        const char* lookup;
        const char* create;
        const char* write;
    } rows[] = {
        {"unreachable server", "u:p@tcp(127.0.0.1:1)/quiz?timeout=1s", "Query gagal", "Insert data gagal",
         "Update data gagal"},
        {"malformed name", "no-slash-here", "Koneksi database gagal", "Koneksi database gagal",
         "Koneksi database gagal"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ServerWithDb server(row.dsn);
        ASSERT_TRUE(server.Started());
        auto send = [&](const char* method, const char* target, const json& body) {
            return server.Send(method, target, kJsonType, body.dump()).body;
        };
        EXPECT_EQ(server.Get("/api/mahasiswa/a@b.c/coin").body, row.lookup);
        // A missing name is rejected before any database use, whichever connection name the server
        // has.
        EXPECT_EQ(send("POST", "/api/mahasiswa", {{"Email", "a@b.c"}}), "Validasi gagal");
        EXPECT_EQ(send("POST", "/api/mahasiswa", {{"Email", "a@b.c"}, {"Nama", "A"}}), row.create);
        EXPECT_EQ(send("PUT", "/api/mahasiswa/a@b.c/coin", {{"Coin", 1}}), row.write);
    }
}

}  // namespace
