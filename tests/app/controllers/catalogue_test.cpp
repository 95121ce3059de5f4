/*
 * Tests the catalogue API over HTTP: listing question types, and listing and adding the choices of
 * a question. The fixture tests run against a scratch database through DbServerTest and read that
 * database directly to count stored rows; the last test runs servers whose database cannot be
 * reached or whose DSN is malformed. Replies are compared as exact JSON or as exact plain-text
 * messages, and each listing is checked both for empty and for filled tables.
 */
#include <gtest/gtest.h>

#include "tests/support/server_with_db.hpp"

namespace {

using testing_support::DbServerTest;
using testing_support::kFormType;
using testing_support::Request;
using testing_support::ServerWithDb;

// Every listed choice starts with these fields, zero instants and a null DeletedAt, before its own
// columns.
constexpr const char* kChoiceHeader =
    R"("CreatedAt":"0001-01-01T00:00:00Z","UpdatedAt":"0001-01-01T00:00:00Z","DeletedAt":null)";

using CatalogueTest = DbServerTest;

TEST_F(CatalogueTest, QuestionTypesAreListedInFull) {
    auto empty = server_->Get("/api/jenis-soal");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.Header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(empty.body, "[]");

    db_->Run("INSERT INTO jenis_soal VALUES (1, 'Pilihan Ganda'), (2, 'Isian <Singkat>')");
    EXPECT_EQ(server_->Get("/api/jenis-soal").body,
              R"([{"ID":1,"Nama":"Pilihan Ganda"},{"ID":2,"Nama":"Isian \u003cSingkat\u003e"}])");
}

TEST_F(CatalogueTest, ChoicesOfAQuestion) {
    db_->Run("INSERT INTO pilihan_jawaban (ID, ID_soal, pilihan, isTrue, ignoreCase) VALUES "
             "(1, 12, 'a&b', 1, 0), (2, 12, 'Salah', 0, 1), (3, 13, 'Lain', 0, 0), (4, 0, 'Nol', 0, 0)");
    EXPECT_EQ(server_->Get("/api/pilihan/12").body,
              std::string("[{") + kChoiceHeader + R"(,"ID":1,"ID_soal":12,"Pilihan":"a\u0026b","IsTrue":true,"IgnoreCase":false},{)" +
                  kChoiceHeader + R"(,"ID":2,"ID_soal":12,"Pilihan":"Salah","IsTrue":false,"IgnoreCase":true}])");
    // An unknown question gives an empty array, not an error.
    EXPECT_EQ(server_->Get("/api/pilihan/999").body, "[]");
    // A value that is not a number binds 0: the choices stored under question 0.
    EXPECT_NE(server_->Get("/api/pilihan/x").body.find(R"("Pilihan":"Nol")"), std::string::npos);
}

TEST_F(CatalogueTest, AddingAChoiceValidatesFirstAndStoresUnderTheArgument) {
    // Each row is a body with its content type, the expected answer and whether a row gets stored.
    // Rows with IsTrue or IgnoreCase false, or without text, fail; JSON keys are matched without
    // regard to case, and a body that is not JSON fails validation.
    struct Row {
        const char* name;
        std::string body;
        std::string content_type;
        const char* answer;
        bool stored;
    } rows[] = {
        {"valid form", "pilihan.Pilihan=Jakarta&pilihan.IsTrue=true&pilihan.IgnoreCase=on&pilihan.ID_soal=5", kFormType,
         "Data pilihan berhasil ditambahkan", true},
        {"valid JSON", R"({"pilihan":"Bandung","IsTrue":true,"ignorecase":true,"ID_soal":5})", "application/json",
         "Data pilihan berhasil ditambahkan", true},
        {"not correct", "pilihan.Pilihan=Surabaya&pilihan.IsTrue=false&pilihan.IgnoreCase=true", kFormType, "Validasi gagal",
         false},
        {"case not ignored", "pilihan.Pilihan=Medan&pilihan.IsTrue=1&pilihan.IgnoreCase=0", kFormType, "Validasi gagal",
         false},
        {"empty text", "pilihan.IsTrue=1&pilihan.IgnoreCase=1", kFormType, "Validasi gagal", false},
        {"body not JSON", "{oops", "application/json", "Validasi gagal", false},
    };
    // Running count of the rows expected under question 7; the table is counted after each
    // request, so a row stored by a failing case shows up at once.
    int stored = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The 7 in the path decides the question: the valid form also sends ID_soal=5, yet the
        // last check finds nothing under 5.
        auto reply = Request(server_->Port(), "POST", "/api/pilihan/7", {{"Content-Type", row.content_type}}, row.body);
        // Success and validation failure alike answer 200; only the body tells them apart.
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.Header("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(reply.body, row.answer);
        stored += row.stored;
        auto count = db_->Open().QueryRow<std::int64_t>("SELECT COUNT(*) FROM pilihan_jawaban WHERE ID_soal=7");
        EXPECT_EQ(std::get<0>(*count), stored);
    }
    auto listed = server_->Get("/api/pilihan/7").body;
    EXPECT_NE(listed.find(R"("ID_soal":7,"Pilihan":"Jakarta","IsTrue":true,"IgnoreCase":true)"), std::string::npos);
    EXPECT_NE(listed.find(R"("Pilihan":"Bandung")"), std::string::npos);
    EXPECT_EQ(server_->Get("/api/pilihan/5").body, "[]");
}

TEST_F(CatalogueTest, PendingValidationErrorsFailAFormRequestButNotAJsonOne) {
    // A pending error in the QUIZ_ERRORS cookie makes a valid form request fail, and that reply
    // clears the cookie; the same cookie on a JSON request does not stop the insert.
    const std::string cookie = "QUIZ_ERRORS=%00Pilihan%3AKosong%00";
    auto form = server_->PostForm("/api/pilihan/3", "pilihan.Pilihan=A&pilihan.IsTrue=1&pilihan.IgnoreCase=1",
                                  {{"Cookie", cookie}});
    EXPECT_EQ(form.body, "Validasi gagal");
    EXPECT_NE(form.Header("Set-Cookie").find("QUIZ_ERRORS=;"), std::string::npos);
    auto json = Request(server_->Port(), "POST", "/api/pilihan/3", {{"Cookie", cookie}, {"Content-Type", "application/json"}},
                        R"({"Pilihan":"A","IsTrue":true,"IgnoreCase":true})");
    EXPECT_EQ(json.body, "Data pilihan berhasil ditambahkan");
}

TEST_F(CatalogueTest, RowsThatDoNotFitTheRecordAnswerReadFailure) {
    // An extra column in jenis_soal and a NULL pilihan both fail to read into their records, so
    // both listings answer the read failure message instead of JSON.
    db_->Run("ALTER TABLE jenis_soal ADD COLUMN extra INT NOT NULL DEFAULT 0;"
             "INSERT INTO jenis_soal (ID, Nama) VALUES (1, 'A');"
             "ALTER TABLE pilihan_jawaban MODIFY pilihan VARCHAR(32) NULL;"
             "INSERT INTO pilihan_jawaban (ID_soal, pilihan) VALUES (4, NULL)");
    EXPECT_EQ(server_->Get("/api/jenis-soal").body, "Baca data gagal");
    EXPECT_EQ(server_->Get("/api/pilihan/4").body, "Baca data gagal");
}

TEST(CatalogueWithoutDatabase, FailuresAnswerTheirMessages) {
    struct Row {
        const char* name;
        const char* dsn;
        const char* listing;
        const char* create;
    } rows[] = {
        {"unreachable server", "u:p@tcp(127.0.0.1:1)/quiz?timeout=1s", "Query gagal", "Insert data gagal"},
        {"malformed name", "no-slash-here", "Koneksi database gagal", "Koneksi database gagal"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ServerWithDb server(row.dsn);
        ASSERT_TRUE(server.Started());
        // Both listing routes give the same message for the same cause.
        for (const char* path : {"/api/jenis-soal", "/api/pilihan/1"}) {
            auto reply = server.Get(path);
            EXPECT_EQ(reply.status, 200);
            EXPECT_EQ(reply.body, row.listing);
        }
        EXPECT_EQ(server.PostForm("/api/pilihan/1", "pilihan.Pilihan=A&pilihan.IsTrue=1&pilihan.IgnoreCase=1").body,
                  row.create);
        // Validation comes before the database.
        EXPECT_EQ(server.PostForm("/api/pilihan/1", "pilihan.Pilihan=A").body, "Validasi gagal");
    }
}

}  // namespace
