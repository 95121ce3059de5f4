// Courses and their materials over HTTP against the real database.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "tests/support/server_with_db.hpp"

namespace {

using nlohmann::json;
using testing_support::DbServerTest;
using testing_support::kJsonType;
using testing_support::ServerWithDb;

// Seeds two rows into mata_kuliah and four into materi, then drives the server's /api/matkul and
// /api/materi routes and checks both the HTTP answers and the tables themselves. Material 4 names
// the code XX999, which has no course. Send and Body keep only the reply text. Materials condenses
// a material list to "ID:course name" pairs and asserts that the joined course carries nothing but
// its name. Courses reads mata_kuliah directly, so a write is checked against the database rather
// than through the API it exercised. The last test uses a malformed connection name to show which
// checks happen before any database use.
class CourseTest : public DbServerTest {
protected:
    void SetUp() override {
        DbServerTest::SetUp();
        // With no database the base fixture marks the test skipped, and seeding must not run
        // against it.
        if (IsSkipped()) return;
        // Materials 1 and 3 both belong to IF101, so a change to that course touches two rows.
        // Material 4 is the orphan that the list tests expect to be hidden.
        db_->Run("INSERT INTO mata_kuliah VALUES ('IF101', 'Algoritma', 3, 'Dasar'), ('IF102', 'Struktur Data', 4, '');"
                 "INSERT INTO materi VALUES (1, 'Flowchart', 'Simbol', 'IF101'), (2, 'Stack', 'LIFO', 'IF102'),"
                 "(3, 'Pseudocode', '', 'IF101'), (4, 'Yatim', 'Tanpa kuliah', 'XX999')");
    }

    std::string Send(const std::string& method, const std::string& target, const json& body) const {
        // The JSON content type is always sent. Status and headers are dropped, so the tests
        // compare only the reply text.
        return server_->Send(method, target, kJsonType, body.dump()).body;
    }
    std::string Body(const std::string& target) const { return server_->Get(target).body; }

    // The IDs of a material list, in order, with each one's course name: "1:Algoritma,3:Algoritma".
    std::string Materials(const std::string& target) const {
        // With no callback and exceptions off, a text error answer parses to a discarded value
        // instead of throwing.
        const auto list = json::parse(Body(target), nullptr, false);
        // A second request fetches the text for the message. The "answer: " prefix keeps an error
        // from matching any expected list, including the empty one.
        if (!list.is_array()) return "answer: " + Body(target);
        std::string out;
        for (const auto& materi : list) {
            if (!out.empty()) out += ",";
            // The ID is dumped as JSON, so material 3 under IF101 gives "3:Algoritma". An orphan
            // has an empty course name, so material 4 gives "4:".
            out += materi["ID"].dump() + ":" + materi["MataKuliah"]["Nama"].get<std::string>();
            // Only the course's name is read from the join.
            EXPECT_EQ(materi["MataKuliah"]["Kode"], "");
            EXPECT_EQ(materi["MataKuliah"]["SKS"], 0);
        }
        return out;
    }
    std::string Courses() const {
        // GROUP_CONCAT over no rows gives NULL, and COALESCE turns that into "". CONCAT_WS keeps
        // an empty Deskripsi as a trailing colon, as in "IF102:Struktur Data:4:".
        auto row = db_->Open().QueryRow<std::string>(
            "SELECT COALESCE(GROUP_CONCAT(CONCAT_WS(':', Kode_MK, Nama, SKS, Deskripsi) ORDER BY Kode_MK SEPARATOR ','), "
            "'') FROM mata_kuliah");
        // An aggregate without GROUP BY yields exactly one row, so the result is dereferenced
        // directly.
        return std::get<0>(*row);
    }
};

TEST_F(CourseTest, CoursesAreListedAndLookedUpByCode) {
    // Courses come ordered by Kode, and an empty Deskripsi stays "".
    EXPECT_EQ(Body("/api/matkul"), R"([{"Kode":"IF101","Nama":"Algoritma","SKS":3,"Deskripsi":"Dasar"},)"
                                   R"({"Kode":"IF102","Nama":"Struktur Data","SKS":4,"Deskripsi":""}])");
    // A lookup by code answers an array even for a single match.
    EXPECT_EQ(Body("/api/matkul/IF102"), R"([{"Kode":"IF102","Nama":"Struktur Data","SKS":4,"Deskripsi":""}])");
    // An unknown code answers an empty array, not an error text.
    EXPECT_EQ(Body("/api/matkul/IF999"), "[]");
    db_->Run("DELETE FROM mata_kuliah");
    EXPECT_EQ(Body("/api/matkul"), "[]");
}

TEST_F(CourseTest, MaterialListsCarryTheCourseNameAndLeaveOutOrphans) {
    // The full list shows 1, 2 and 3 but never the orphan 4, while a detail lookup still shows it.
    // An unknown or non-numeric ID, like an unknown course, gives an empty list, which Materials
    // renders as "".
    struct Row {
        const char* target;
        const char* materials;
    } rows[] = {
        {"/api/materi", "1:Algoritma,2:Struktur Data,3:Algoritma"},
        {"/api/materi/matkul/IF101", "1:Algoritma,3:Algoritma"},
        {"/api/materi/matkul/XX999", ""},  // its course is gone
        {"/api/materi/matkul/IF777", ""},
        {"/api/materi/detail/2", "2:Struktur Data"},
        {"/api/materi/detail/4", "4:"},  // the orphan, with an empty course name
        {"/api/materi/detail/9", ""},
        {"/api/materi/detail/x", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        EXPECT_EQ(Materials(row.target), row.materials);
    }
    // The stored Kode_MK comes back unchanged, while the nested course holds only Nama and zero or
    // empty values elsewhere.
    EXPECT_EQ(json::parse(Body("/api/materi/detail/2"))[0],
              json::parse(R"({"ID":2,"Nama":"Stack","Deskripsi":"LIFO","Kode_MK":"IF102",)"
                          R"("MataKuliah":{"Kode":"","Nama":"Struktur Data","SKS":0,"Deskripsi":""}})"));
}

TEST_F(CourseTest, MaterialRowThatCannotBeReadFailsTheList) {
    // A NULL description on material 3 makes that row unreadable. Any list that contains it
    // answers "Baca data gagal" instead of returning a partial list, while the detail of another
    // row still works.
    db_->Run("ALTER TABLE materi MODIFY deskripsi VARCHAR(32) NULL; UPDATE materi SET deskripsi = NULL WHERE ID = 3");
    EXPECT_EQ(Body("/api/materi"), "Baca data gagal");
    EXPECT_EQ(Body("/api/materi/detail/3"), "Baca data gagal");
    EXPECT_EQ(Materials("/api/materi/detail/1"), "1:Algoritma");
}

TEST_F(CourseTest, CreatingACourse) {
    struct Row {
        const char* name;
        json body;
        const char* answer;
        const char* courses;
    } rows[] = {
        {"new", {{"Kode", "IF201"}, {"Nama", "Basis Data"}, {"SKS", 3}, {"Deskripsi", "SQL"}},
         "Data mata kuliah berhasil ditambahkan", "IF101:Algoritma:3:Dasar,IF102:Struktur Data:4:,IF201:Basis Data:3:SQL"},
        {"code taken", {{"Kode", "IF101"}, {"Nama", "Lain"}, {"SKS", 2}}, "Kode MK sudah ada", nullptr},
        {"no credits", {{"Kode", "IF301"}, {"Nama", "Jaringan"}, {"SKS", 0}}, "Validasi gagal", nullptr},
        {"no name", {{"Kode", "IF301"}, {"SKS", 2}}, "Validasi gagal", nullptr},
        {"no code", {{"Nama", "Jaringan"}, {"SKS", 2}}, "Validasi gagal", nullptr},
    };
    // The expected table starts as the seed. It changes only on rows that give courses, so each
    // rejected write is also checked to leave the table untouched.
    std::string courses = Courses();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A duplicate code answers "Kode MK sudah ada". An SKS of 0 is rejected just like a
        // missing Kode, Nama or SKS.
        EXPECT_EQ(Send("POST", "/api/matkul", row.body), row.answer);
        if (row.courses) courses = row.courses;
        EXPECT_EQ(Courses(), courses);
    }
}

TEST_F(CourseTest, RenamingACourseLeavesItsMaterialsBehind) {
    const json renamed = {{"Kode", "IF111"}, {"Nama", "Algoritma I"}, {"SKS", 2}, {"Deskripsi", "Baru"}};
    // The PUT replaces the key itself, turning IF101 into IF111.
    EXPECT_EQ(Send("PUT", "/api/matkul/IF101", renamed), "Data matkul berhasil diupdate");
    EXPECT_EQ(Courses(), "IF102:Struktur Data:4:,IF111:Algoritma I:2:Baru");
    // The materials still store IF101, which no course has any more.
    EXPECT_EQ(Materials("/api/materi/matkul/IF111"), "");
    // Materials 1 and 3 now drop out of the full list, like material 4.
    EXPECT_EQ(Materials("/api/materi"), "2:Struktur Data");
    EXPECT_EQ(Materials("/api/materi/detail/1"), "1:");

    const json taken = {{"Kode", "IF102"}, {"Nama", "Algoritma I"}, {"SKS", 2}};
    // Taking a code that is already used answers "Update data gagal", not the text a duplicate
    // create gives.
    EXPECT_EQ(Send("PUT", "/api/matkul/IF111", taken), "Update data gagal");
    // An unknown code still answers success and changes nothing, as the final Courses check shows.
    EXPECT_EQ(Send("PUT", "/api/matkul/NOPE", renamed), "Data matkul berhasil diupdate");
    EXPECT_EQ(Send("PUT", "/api/matkul/IF111", json{{"Kode", "IF111"}, {"Nama", ""}, {"SKS", 2}}), "Validasi gagal");
    EXPECT_EQ(Courses(), "IF102:Struktur Data:4:,IF111:Algoritma I:2:Baru");
}

TEST_F(CourseTest, DeletingACourseKeepsItsMaterials) {
    EXPECT_EQ(server_->Send("DELETE", "/api/matkul/IF101").body, "Data matkul berhasil dihapus");
    // A second delete of the same code still answers success.
    EXPECT_EQ(server_->Send("DELETE", "/api/matkul/IF101").body, "Data matkul berhasil dihapus");
    EXPECT_EQ(Courses(), "IF102:Struktur Data:4:");
    // Materials 1 and 3 stay stored. The list hides them, and the detail shows them with an empty
    // course name.
    EXPECT_EQ(Materials("/api/materi"), "2:Struktur Data");
    EXPECT_EQ(Materials("/api/materi/detail/3"), "3:");
}

TEST_F(CourseTest, MaterialWrites) {
    // A unique key on nama lets this test provoke a duplicate on both insert and update.
    db_->Run("ALTER TABLE materi ADD UNIQUE KEY uq_nama (nama)");
    // The record's ID and course are not stored: the database gives the next ID.
    EXPECT_EQ(Send("POST", "/api/materi",
                   {{"ID", 1}, {"Nama", "Queue"}, {"Deskripsi", "FIFO"}, {"Kode_MK", "IF102"},
                    {"MataKuliah", {{"Nama", "diabaikan"}}}}),
              "Data materi berhasil ditambahkan");
    // With four seeded rows the next ID is 5, whatever ID the body sent.
    EXPECT_EQ(Materials("/api/materi/detail/5"), "5:Struktur Data");
    // The clash is on nama, yet the answer is "ID materi sudah ada".
    EXPECT_EQ(Send("POST", "/api/materi", {{"Nama", "Queue"}, {"Kode_MK", "IF102"}}), "ID materi sudah ada");
    EXPECT_EQ(Send("POST", "/api/materi", {{"Deskripsi", "Tanpa nama"}}), "Validasi gagal");

    // The route's ID 5 is updated and the body's ID 9 is ignored. The course moves to IF101.
    EXPECT_EQ(Send("PUT", "/api/materi/5", {{"ID", 9}, {"Nama", "Antrian"}, {"Deskripsi", "FIFO"}, {"Kode_MK", "IF101"}}),
              "Data materi berhasil diupdate");
    EXPECT_EQ(Materials("/api/materi/detail/5"), "5:Algoritma");
    // "Stack" already belongs to material 2, so the unique key rejects it.
    EXPECT_EQ(Send("PUT", "/api/materi/5", {{"Nama", "Stack"}}), "Update data gagal");
    EXPECT_EQ(Send("PUT", "/api/materi/5", {{"Nama", ""}}), "Validasi gagal");
    // An unknown material ID still answers success.
    EXPECT_EQ(Send("PUT", "/api/materi/77", {{"Nama", "Tidak ada"}}), "Data materi berhasil diupdate");

    EXPECT_EQ(server_->Send("DELETE", "/api/materi/5").body, "Data materi berhasil dihapus");
    EXPECT_EQ(server_->Send("DELETE", "/api/materi/5").body, "Data materi berhasil dihapus");
    // After the delete, the list is back to the three visible seeded rows.
    EXPECT_EQ(Materials("/api/materi"), "1:Algoritma,2:Struktur Data,3:Algoritma");
}

TEST(CourseWithoutDatabase, ValidationComesBeforeTheDatabase) {
    // A connection name without a slash cannot be opened. Malformed bodies still answer "Validasi
    // gagal", and only valid bodies or reads reach "Koneksi database gagal".
    ServerWithDb server("no-slash-here");
    ASSERT_TRUE(server.Started());
    struct Row {
        const char* method;
        const char* target;
        json body;
        const char* answer;
    } rows[] = {
        {"POST", "/api/matkul", {{"Kode", "A"}, {"Nama", "B"}}, "Validasi gagal"},
        {"PUT", "/api/matkul/A", {{"Kode", "A"}, {"SKS", 1}}, "Validasi gagal"},
        {"POST", "/api/materi", {{"Deskripsi", "x"}}, "Validasi gagal"},
        {"PUT", "/api/materi/1", json::object(), "Validasi gagal"},
        {"POST", "/api/matkul", {{"Kode", "A"}, {"Nama", "B"}, {"SKS", 1}}, "Koneksi database gagal"},
        {"GET", "/api/materi", nullptr, "Koneksi database gagal"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.method) + " " + row.target);
        // A null body is sent as an empty string rather than the text "null".
        EXPECT_EQ(server.Send(row.method, row.target, kJsonType, row.body.is_null() ? "" : row.body.dump()).body,
                  row.answer);
    }
}

}  // namespace
