// The question actions over HTTP against the real database: listings with their choices, the
// question sets mixed by level, counts, and the writes with their transactions.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/server_with_db.hpp"

namespace {

using nlohmann::json;
using testing_support::DbServerTest;
using testing_support::kJsonType;
using testing_support::ServerWithDb;

class SoalTest : public DbServerTest {
protected:
    // Adds `count` questions of `level` in material `materi`, each with one choice whose text is
    // "c" followed by the question's ID.
    void AddQuestions(int materi, int level, int count) const {
        // Both statements go in one Run call. LAST_INSERT_ID() there names the question just
        // inserted, so each choice text "c<ID>" ties the choice to its own question.
        for (int i = 0; i < count; ++i) {
            db_->Run("INSERT INTO soal (soal, ID_materi, kesulitan, ID_jenis_soal, images) VALUES ('q', " +
                     std::to_string(materi) + ", " + std::to_string(level) + ", 1, '');"
                     "INSERT INTO pilihan_jawaban (ID_soal, pilihan, isTrue) SELECT LAST_INSERT_ID(), "
                     "CONCAT('c', LAST_INSERT_ID()), 1");
        }
    }

    // Parses with exceptions off, so a plain-text error body becomes a discarded value that the
    // callers' is_array checks reject.
    json GetJson(const std::string& target) const {
        auto reply = server_->Get(target);
        EXPECT_EQ(reply.Header("Content-Type"), "application/json; charset=utf-8") << reply.body;
        return json::parse(reply.body, nullptr, false);
    }

    std::string Send(const std::string& method, const std::string& target, const json& body) const {
        return server_->Send(method, target, kJsonType, body.dump()).body;
    }

    // The row is dereferenced without a check, so the SQL must always return one row, as COUNT(*)
    // does.
    std::int64_t Count(const std::string& sql) const { return std::get<0>(*db_->Open().QueryRow<std::int64_t>(sql)); }

    // Every stored choice of question `id` as "ID:pilihan:isTrue:ignoreCase", by ID.
    std::vector<std::string> StoredChoices(std::int64_t id) const {
        auto db = db_->Open();
        // The isTrue and ignoreCase columns render as 0 or 1, so a stored choice reads like
        // "1:Jakarta:1:0".
        auto rows = db.Query("SELECT CONCAT_WS(':', ID, pilihan, isTrue, ignoreCase) FROM pilihan_jawaban "
                             "WHERE ID_soal=? ORDER BY ID",
                             id);
        std::vector<std::string> list;
        while (rows.Next()) {
            std::string row;
            rows.Read(row);
            list.push_back(row);
        }
        return list;
    }
};

// Each question's choices are its own ("c" + its ID) and its level is one of 1 to 3.
void ExpectOwnChoices(const json& list) {
    // An ASSERT failure here leaves only this helper, not the calling test. dump() on an integer
    // ID gives its digits, so question 5 must carry the choice "c5".
    for (const auto& soal : list) {
        ASSERT_EQ(soal["PilihanJawaban"].size(), 1u) << soal.dump();
        EXPECT_EQ(soal["PilihanJawaban"][0]["ID_soal"], soal["ID"]);
        EXPECT_EQ(soal["PilihanJawaban"][0]["Pilihan"], "c" + soal["ID"].dump());
    }
}

// Levels absent from the answer get no key, so the expected maps list only the levels that appear.
std::map<int, int> CountByLevel(const json& list) {
    std::map<int, int> levels;
    for (const auto& soal : list) ++levels[soal["Kesulitan"].get<int>()];
    return levels;
}

// Material 1 holds 3, 5, 20 and 5 questions of levels 1 to 4; material 2 holds 10 easy ones. Per
// limit, the rows fix how many questions come from each level. Level 4 and material 2 never
// appear, and level 1 never gives more than its 3 stored questions.
TEST_F(SoalTest, QuestionSetsAreMixedByLevel) {
    AddQuestions(1, 1, 3);
    AddQuestions(1, 2, 5);
    AddQuestions(1, 3, 20);
    AddQuestions(1, 4, 5);
    AddQuestions(2, 1, 10);
    struct Row {
        int limit;
        std::map<int, int> levels;
    } rows[] = {
        {10, {{1, 3}, {2, 5}, {3, 6}}},
        {6, {{1, 3}, {2, 4}, {3, 2}}},
        {4, {{1, 3}, {2, 2}}},
        // Bounds below zero take nothing at their level rather than failing the statement.
        {3, {{1, 3}, {2, 1}}},
        {2, {{1, 2}}},
        {1, {{1, 1}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("limit " + std::to_string(row.limit));
        const auto set = GetJson("/api/soal/acak/1?limit=" + std::to_string(row.limit));
        ASSERT_TRUE(set.is_array()) << set.dump();
        EXPECT_EQ(CountByLevel(set), row.levels);
        ExpectOwnChoices(set);
        for (const auto& soal : set) {
            EXPECT_EQ(soal["ID_Materi"], 1);
            // This listing leaves the joined Materi at zero: ID 0 and an empty name.
            EXPECT_EQ(soal["Materi"]["ID"], 0);
            EXPECT_EQ(soal["Materi"]["Nama"], "");
        }
    }
    // Material 3 has no questions, so the set is "[]".
    EXPECT_EQ(server_->Get("/api/soal/acak/3?limit=10").body, "[]");
}

// All six stored questions come back each time, so only the order can differ. Up to 20 tries are
// made, stopping as soon as two distinct orders are seen.
TEST_F(SoalTest, QuestionSetsComeInVaryingOrder) {
    AddQuestions(1, 1, 6);
    std::set<std::string> orders;
    for (int i = 0; i < 20 && orders.size() < 2; ++i) {
        std::string order;
        for (const auto& soal : GetJson("/api/soal/acak/1?limit=6")) order += soal["ID"].dump() + ",";
        orders.insert(order);
    }
    EXPECT_GE(orders.size(), 2u);
}

TEST_F(SoalTest, QuestionSetNeedsAPositiveLimit) {
    AddQuestions(1, 1, 3);
    // Zero, a negative and a non-numeric limit are all refused the same way, with a plain-text
    // message.
    for (const char* limit : {"0", "-1", "x"}) {
        SCOPED_TRACE(limit);
        auto reply = server_->Get(std::string("/api/soal/acak/1?limit=") + limit);
        EXPECT_EQ(reply.Header("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(reply.body, "Batas limit harus lebih dari 0");
    }
}

TEST_F(SoalTest, QuestionSetCountFailureAnswersItsMessage) {
    AddQuestions(1, 1, 3);
    // Renaming the level column makes the per-level count statement fail, and the answer carries
    // that check's message.
    db_->Run("ALTER TABLE soal CHANGE kesulitan level_x BIGINT UNSIGNED NOT NULL DEFAULT 0");
    EXPECT_EQ(server_->Get("/api/soal/acak/1?limit=5").body, "Pengecekan soal medium gagal");
}

// Materials 1 and 2 exist, but no material 99 does. Material 0 lists questions of every material.
// Without a limit, only material 0 lists anything, and a negative limit lists nothing.
TEST_F(SoalTest, ListingWithAndWithoutMaterial) {
    db_->Run("INSERT INTO materi (ID, nama, deskripsi, Kode_MK) VALUES (1, 'Aljabar', 'Dasar', 'MK1'),"
             "(2, 'Graf', 'Lanjut', 'MK2')");
    AddQuestions(1, 1, 4);
    AddQuestions(2, 2, 3);
    AddQuestions(99, 1, 1);  // its material is gone
    struct Row {
        const char* target;
        std::size_t size;
        const char* materi;  // every element's material name; nullptr: any
    } rows[] = {
        {"/api/soal/materi/0", 8, nullptr},
        {"/api/soal/materi/0?limit=5", 5, nullptr},
        {"/api/soal/materi/1", 0, nullptr},
        {"/api/soal/materi/1?limit=2", 2, "Aljabar"},
        {"/api/soal/materi/2?limit=10", 3, "Graf"},
        {"/api/soal/materi/1?limit=-3", 0, nullptr},
        {"/api/soal/materi/99?limit=10", 1, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        const auto list = GetJson(row.target);
        ASSERT_TRUE(list.is_array());
        EXPECT_EQ(list.size(), row.size);
        ExpectOwnChoices(list);
        for (const auto& soal : list) {
            if (row.materi) {
                EXPECT_EQ(soal["Materi"]["Nama"], row.materi);
            }
            // The joined Materi ID equals the question's material ID. The exception is material
            // 99, which joins to nothing and stays all zero.
            EXPECT_EQ(soal["Materi"]["ID"], soal["ID_Materi"] == 99 ? json(0) : soal["ID_Materi"]);
        }
    }
    const auto all = GetJson("/api/soal/materi/0");
    // Finds the question whose material is missing in the full listing.
    const auto orphan = std::find_if(all.begin(), all.end(), [](const json& s) { return s["ID_Materi"] == 99; });
    ASSERT_NE(orphan, all.end());
    EXPECT_EQ((*orphan)["Materi"], json::parse(R"({"ID":0,"Nama":"","Deskripsi":"","Kode_MK":"",)"
                                               R"("MataKuliah":{"Kode":"","Nama":"","SKS":0,"Deskripsi":""}})"));
}

TEST_F(SoalTest, ListingFailsOnAQuestionColumnThatHoldsNothing) {
    AddQuestions(1, 1, 1);
    // NULL images make every question read fail. The listing and the set answer one message; the
    // detail answers another.
    db_->Run("ALTER TABLE soal MODIFY images VARCHAR(1024) NULL; UPDATE soal SET images = NULL");
    EXPECT_EQ(server_->Get("/api/soal/materi/0").body, "Baca data soal gagal");
    EXPECT_EQ(server_->Get("/api/soal/acak/1?limit=3").body, "Baca data soal gagal");
    EXPECT_EQ(server_->Get("/api/soal/detail/1").body, "Baca data gagal");
}

TEST_F(SoalTest, FetchingOneQuestion) {
    // The positional values follow the column order ID, soal, ID_materi, kesulitan, ID_jenis_soal,
    // images, and then ID, ID_soal, pilihan, isTrue, ignoreCase. Choice 3 names question 9, which
    // does not exist.
    db_->Run("INSERT INTO soal VALUES (7, '2 + 2 = ?', 3, 1, 2, 'a.png'), (8, 'Kosong', 3, 2, 1, '');"
             "INSERT INTO pilihan_jawaban VALUES (1, 7, '4', 1, 0), (2, 7, 'Empat', 1, 1), (3, 9, '5', 0, 0)");
    const std::string header = R"("CreatedAt":"0001-01-01T00:00:00Z","UpdatedAt":"0001-01-01T00:00:00Z","DeletedAt":null)";
    const std::string empty_materi =
        R"("Materi":{"ID":0,"Nama":"","Deskripsi":"","Kode_MK":"","MataKuliah":{"Kode":"","Nama":"","SKS":0,"Deskripsi":""}})";
    // Choices come in ID order, each with its own zero header. Materi and JenisSoal stay zero even
    // though material 3 and type 2 are named.
    EXPECT_EQ(server_->Get("/api/soal/detail/7").body,
              "[{" + header + R"(,"ID":7,"Soal":"2 + 2 = ?","PilihanJawaban":[{)" + header +
                  R"(,"ID":1,"ID_soal":7,"Pilihan":"4","IsTrue":true,"IgnoreCase":false},{)" + header +
                  R"(,"ID":2,"ID_soal":7,"Pilihan":"Empat","IsTrue":true,"IgnoreCase":true}],"Kesulitan":1,)"
                  R"("ID_Materi":3,)" + empty_materi + R"(,"ID_jenis_soal":2,"JenisSoal":{"ID":0,"Nama":""},)"
                  R"("Images":"a.png"}])");
    // A question without choices carries an empty array, not null.
    EXPECT_EQ(GetJson("/api/soal/detail/8")[0]["PilihanJawaban"], json::array());
    // A choice naming question 9 does not make that question listable.
    EXPECT_EQ(server_->Get("/api/soal/detail/9").body, "[]");
}

TEST_F(SoalTest, ChoiceThatCannotBeReadFailsTheListing) {
    AddQuestions(1, 1, 1);
    // A NULL choice text fails the detail, the listing and the set alike, with the choice message.
    db_->Run("ALTER TABLE pilihan_jawaban MODIFY pilihan VARCHAR(32) NULL; UPDATE pilihan_jawaban SET pilihan = NULL");
    for (const char* target : {"/api/soal/detail/1", "/api/soal/materi/0", "/api/soal/acak/1?limit=1"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(server_->Get(target).body, "Baca data pilihan jawaban gagal");
    }
}

TEST_F(SoalTest, Counting) {
    AddQuestions(1, 1, 4);
    AddQuestions(2, 3, 2);
    // Material 0 counts questions of every material. The answer is a bare JSON number.
    EXPECT_EQ(server_->Get("/api/soal/jumlah/0").body, "6");
    EXPECT_EQ(server_->Get("/api/soal/jumlah/2").body, "2");
    EXPECT_EQ(server_->Get("/api/soal/jumlah/5").body, "0");
    EXPECT_EQ(server_->Get("/api/soal/jumlah/5").Header("Content-Type"), "application/json; charset=utf-8");
}

// Every question built here has material 2, type 1 and image "gambar.png"; without choices, it
// carries an empty array.
json Question(const std::string& text, int level, json choices = json::array()) {
    return {{"Soal", text}, {"Kesulitan", level}, {"ID_Materi", 2}, {"ID_jenis_soal", 1},
            {"Images", "gambar.png"}, {"PilihanJawaban", std::move(choices)}};
}

// An ID of 0 marks a new choice on update; a non-zero ID names a stored choice to change.
json Choice(const std::string& text, bool correct, bool ignore_case = true, std::int64_t id = 0) {
    return {{"ID", id}, {"Pilihan", text}, {"IsTrue", correct}, {"IgnoreCase", ignore_case}};
}

TEST_F(SoalTest, CreatingStoresTheQuestionWithItsChoices) {
    EXPECT_EQ(Send("POST", "/api/soal", Question("Ibu kota?", 4, {Choice("Jakarta", true), Choice("Bandung", false)})),
              "Data soal berhasil ditambahkan");
    // Only one question exists at this point, so the first listed element is the new one.
    const auto stored = GetJson("/api/soal/materi/0")[0];
    EXPECT_EQ(stored["Soal"], "Ibu kota?");
    EXPECT_EQ(stored["Kesulitan"], 4);
    EXPECT_EQ(stored["ID_Materi"], 2);
    EXPECT_EQ(stored["ID_jenis_soal"], 1);
    EXPECT_EQ(stored["Images"], "gambar.png");
    const auto id = stored["ID"].get<std::int64_t>();
    // The stored ignoreCase is the column's default, whatever the request said.
    EXPECT_EQ(StoredChoices(id), (std::vector<std::string>{"1:Jakarta:1:0", "2:Bandung:0:0"}));

    // A question with no choices is accepted too.
    EXPECT_EQ(Send("POST", "/api/soal", Question("Tanpa pilihan", 1)), "Data soal berhasil ditambahkan");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM soal"), 2);
}

TEST_F(SoalTest, FailedCreationLeavesNothingStored) {
    const std::string too_long(40, 'x');  // longer than the column: refused in strict mode
    // The unique key on the question text, plus one stored question, lets a duplicate be forced.
    // That existing question is why the count stays at 1.
    db_->Run("ALTER TABLE soal ADD UNIQUE KEY uq_soal (soal);"
             "INSERT INTO soal (soal, kesulitan) VALUES ('Sudah ada', 1)");
    struct Row {
        const char* name;
        json body;
        const char* answer;
    } rows[] = {
        {"second choice refused", Question("Q", 1, {Choice("A", true), Choice(too_long, false)}), "Insert pilihan gagal"},
        {"question refused", Question(too_long, 1, {Choice("A", true)}), "Insert data gagal"},
        {"duplicate key", Question("Sudah ada", 1, {Choice("A", true)}), "ID sudah ada"},
        {"no text", Question("", 1, {Choice("A", true)}), "Validasi gagal"},
        {"no level", Question("Q", 0, {Choice("A", true)}), "Validasi gagal"},
    };
    // After every refused row, only the pre-existing question remains and no choices. A refused
    // second choice therefore also leaves no question and no first choice behind.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Send("POST", "/api/soal", row.body), row.answer);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM soal"), 1);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM pilihan_jawaban"), 0);
    }
}

// Eight creations run at once, each with two choices named after its text. Each stored question
// must hold exactly its own two choices, so no choice may land on another creation's question.
TEST_F(SoalTest, ConcurrentCreationsEachKeepTheirOwnChoices) {
    constexpr int kCreations = 8;
    std::vector<std::future<std::string>> replies;
    for (int i = 0; i < kCreations; ++i) {
        const auto text = "q" + std::to_string(i);
        replies.push_back(std::async(std::launch::async, [this, text] {
            return Send("POST", "/api/soal", Question(text, 1, {Choice(text + "-a", true), Choice(text + "-b", false)}));
        }));
    }
    for (auto& reply : replies) EXPECT_EQ(reply.get(), "Data soal berhasil ditambahkan");
    const auto all = GetJson("/api/soal/materi/0");
    ASSERT_EQ(all.size(), std::size_t{kCreations});
    for (const auto& soal : all) {
        const auto text = soal["Soal"].get<std::string>();
        ASSERT_EQ(soal["PilihanJawaban"].size(), 2u);
        std::set<std::string> choices{soal["PilihanJawaban"][0]["Pilihan"], soal["PilihanJawaban"][1]["Pilihan"]};
        EXPECT_EQ(choices, (std::set<std::string>{text + "-a", text + "-b"}));
    }
}

class SoalUpdateTest : public SoalTest {
protected:
    void SetUp() override {
        SoalTest::SetUp();
        if (IsSkipped()) return;
        // Question 1 has choices 1 and 2; question 2 has choice 3, which the update tests name
        // from question 1's request.
        db_->Run("INSERT INTO soal VALUES (1, 'Lama', 1, 1, 1, ''), (2, 'Lain', 1, 1, 1, '');"
                 "INSERT INTO pilihan_jawaban VALUES (1, 1, 'A', 1, 0), (2, 1, 'B', 0, 0), (3, 2, 'C', 1, 0)");
    }
    std::string StoredQuestion(int id) const {
        auto row = db_->Open().QueryRow<std::string>(
            "SELECT CONCAT_WS(':', soal, ID_materi, kesulitan, ID_jenis_soal, images) FROM soal WHERE ID=?", id);
        // "none" marks a question that has no row.
        return row ? std::get<0>(*row) : "none";
    }
};

TEST_F(SoalUpdateTest, ChoicesFollowTheRequestByID) {
    const auto body = Question("Baru", 2, {Choice("A2", false, true, 1), Choice("Tambahan", true, true, 0),
                                           Choice("Bukan milikku", false, false, 3), Choice("Tak ada", true, true, 77)});
    EXPECT_EQ(Send("PUT", "/api/soal/1", body), "Data soal dan pilihan berhasil diupdate");
    // Every question field is replaced from the body, including material 2, type 1 and the image.
    EXPECT_EQ(StoredQuestion(1), "Baru:2:2:1:gambar.png");
    // 1 takes its element's values, 2 is not named and stays, the ID 0 element is added; the
    // elements naming another question's choice or no choice at all change nothing.
    EXPECT_EQ(StoredChoices(1), (std::vector<std::string>{"1:A2:0:1", "2:B:0:0", "4:Tambahan:1:1"}));
    EXPECT_EQ(StoredChoices(2), (std::vector<std::string>{"3:C:1:0"}));
    // Three seeded choices plus the one added. The elements naming choices 3 and 77 added nothing.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM pilihan_jawaban"), 4);
}

// The rows run in order on the same data. Each check sees the seeded question and choices, so no
// refused step leaves a partial change for the next row.
TEST_F(SoalUpdateTest, FailuresLeaveQuestionAndChoicesAsTheyWere) {
    const std::string too_long(40, 'x');
    struct Row {
        const char* name;
        json body;
        const char* answer;
    } rows[] = {
        {"new choice refused", Question("Baru", 2, {Choice("A2", false, true, 1), Choice(too_long, true)}),
         "Update pilihan jawaban gagal"},
        {"choice update refused", Question("Baru", 2, {Choice(too_long, false, true, 2)}),
         "Update pilihan jawaban gagal"},
        {"question refused", Question(too_long, 2, {Choice("A2", false, true, 1)}), "Update data gagal"},
        {"no level", Question("Baru", 0, {Choice("A2", false, true, 1)}), "Validasi gagal"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Send("PUT", "/api/soal/1", row.body), row.answer);
        EXPECT_EQ(StoredQuestion(1), "Lama:1:1:1:");
        EXPECT_EQ(StoredChoices(1), (std::vector<std::string>{"1:A:1:0", "2:B:0:0"}));
    }
}

TEST_F(SoalUpdateTest, StoredChoiceThatCannotBeReadAnswersItsMessage) {
    // The NULL is on choice 2, which the request does not name, yet reading the stored choices
    // during the update fails.
    db_->Run("ALTER TABLE pilihan_jawaban MODIFY pilihan VARCHAR(32) NULL; UPDATE pilihan_jawaban SET pilihan = NULL "
             "WHERE ID = 2");
    EXPECT_EQ(Send("PUT", "/api/soal/1", Question("Baru", 2, {Choice("A2", false, true, 1)})),
              "Gagal memindai pilihan jawaban");
    // The question also stays as seeded when the choice read fails.
    EXPECT_EQ(StoredQuestion(1), "Lama:1:1:1:");
}

TEST_F(SoalUpdateTest, UnknownQuestionChangesNothing) {
    // Question 50 does not exist. The update still answers success and creates nothing.
    EXPECT_EQ(Send("PUT", "/api/soal/50", Question("Baru", 2)), "Data soal dan pilihan berhasil diupdate");
    EXPECT_EQ(StoredQuestion(1), "Lama:1:1:1:");
    EXPECT_EQ(StoredQuestion(50), "none");
}

// A second delete finds nothing but answers success. Question 1's choices stay, and question 2 is
// untouched.
TEST_F(SoalUpdateTest, DeletingLeavesTheChoices) {
    EXPECT_EQ(server_->Send("DELETE", "/api/soal/1").body, "Data soal berhasil dihapus");
    EXPECT_EQ(server_->Send("DELETE", "/api/soal/1").body, "Data soal berhasil dihapus");
    EXPECT_EQ(StoredQuestion(1), "none");
    EXPECT_EQ(StoredChoices(1).size(), 2u);
    EXPECT_EQ(StoredQuestion(2), "Lain:1:1:1:");
}

// The two sources differ in where requests stop. The unreachable one, with a 1s timeout, lets the
// handle open, so a valid create fails at its insert, a zero limit gets its own message, and the
// count fails at its query. The malformed one fails when the handle opens, ahead of the limit
// check. Invalid bodies are refused before either.
TEST(SoalWithoutDatabase, ValidationComesBeforeTheDatabase) {
    struct Row {
        const char* name;
        const char* dsn;
        const char* valid_create;
        const char* set_without_limit;
        const char* count;
    } rows[] = {
        {"unreachable server", "u:p@tcp(127.0.0.1:1)/quiz?timeout=1s", "Insert data gagal",
         "Batas limit harus lebih dari 0", "Query gagal"},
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
        EXPECT_EQ(send("POST", "/api/soal", Question("", 1)), "Validasi gagal");
        EXPECT_EQ(send("PUT", "/api/soal/1", Question("Q", 0)), "Validasi gagal");
        EXPECT_EQ(send("POST", "/api/soal", Question("Q", 1)), row.valid_create);
        EXPECT_EQ(server.Get("/api/soal/acak/1?limit=0").body, row.set_without_limit);
        EXPECT_EQ(server.Get("/api/soal/jumlah/0").body, row.count);
    }
}

}  // namespace
