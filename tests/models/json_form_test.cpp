/*
 * Checks the exact JSON text that mvc::WriteJson produces for each model record, compared byte for
 * byte against expected literals. Json renders a value through a Writer into a string, and small
 * builders fill sample records. PilihanJawaban, Room and Soal carry a header, so their objects
 * open with CreatedAt, UpdatedAt and DeletedAt before their own fields, and WithZeroHeader
 * rebuilds that opening for the zero-time case. The tests cover filled and zero records, nested
 * records and lists, HTML-safe escaping of texts, and the indented layout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/jenis_soal.hpp"
#include "models/leaderboard.hpp"
#include "models/login.hpp"
#include "models/mahasiswa.hpp"
#include "models/materi.hpp"
#include "models/matkul.hpp"
#include "models/pilihan_jawaban.hpp"
#include "models/room.hpp"
#include "models/soal.hpp"
#include "mvc/json/writer.hpp"
#include "mvc/record/json_form.hpp"

namespace models {
namespace {

// Renders value into a fresh string; pretty selects the indented layout checked in the last test,
// and the default false gives the compact form that every other expectation uses.
template <class T>
std::string Json(const T& value, bool pretty = false) {
    std::string out;
    mvc::json::Writer w(out, pretty);
    mvc::WriteJson(w, value);
    return out;
}

// The header exactly as a zero record writes it: both instants as the zero instant and DeletedAt
// as null. It has no opening brace and no trailing comma, so it can only be spliced in by
// WithZeroHeader.
constexpr std::string_view kZeroHeader =
    R"("CreatedAt":"0001-01-01T00:00:00Z","UpdatedAt":"0001-01-01T00:00:00Z","DeletedAt":null)";

// Adds the brace, the header and a comma, then appends rest verbatim, so rest must carry the
// record's own fields and its closing brace. Nested calls build arrays of headed records, as in
// the Soal row, where each choice object carries its own header.
std::string WithZeroHeader(std::string_view rest) { return "{" + std::string(kZeroHeader) + "," + std::string(rest); }

// Coin is negative here so that the expectations show signed numbers written with their minus
// sign, and IsAdmin is true so a boolean true appears.
Mahasiswa Budi() {
    Mahasiswa m;
    m.ID = 5;
    m.Email = "budi@kampus.ac.id";
    m.Nama = "Budi";
    m.Coin = -2;
    m.Powerups = 4;
    m.IsAdmin = true;
    return m;
}

MataKuliah Algoritma() {
    MataKuliah mk;
    mk.Kode = "IF101";
    mk.Nama = "Algoritma";
    mk.SKS = 3;
    mk.Deskripsi = "Dasar";
    return mk;
}

// ID_soal is fixed at 9, the ID that Question gives its Soal, so these choices read as belonging
// to that question.
PilihanJawaban Choice(std::uint64_t id, std::string text, bool is_true) {
    PilihanJawaban p;
    p.ID = id;
    p.ID_soal = 9;
    p.Pilihan = std::move(text);
    p.IsTrue = is_true;
    p.IgnoreCase = false;
    return p;
}

// Materi gets only ID and Nama, and JenisSoal is left untouched, so the expected text shows their
// other fields and the nested MataKuliah at zero values rather than omitted. The second choice
// contains an ampersand to check escaping inside an array.
Soal Question() {
    Soal s;
    s.ID = 9;
    s.Soal = "2+2?";
    s.PilihanJawaban = {Choice(1, "4", true), Choice(2, "a&b", false)};
    s.Kesulitan = 2;
    s.ID_Materi = 7;
    s.Materi.ID = 7;
    s.Materi.Nama = "Aritmetika";
    s.ID_jenis_soal = 1;
    s.Images = "img/1.png";
    return s;
}

// Keys must appear in declaration order, and every field is written even when empty. For example,
// Materi's nested MataKuliah comes out with Kode "" and SKS 0 next to its filled Nama.
TEST(RecordJsonForm, WritesEveryFieldInDeclarationOrder) {
    Leaderboard board;
    board.ID = 1;
    board.Skor = 90;
    board.ID_materi = 3;
    board.ID_player = 5;
    board.Mahasiswa = Budi();

    Materi materi;
    materi.ID = 7;
    materi.Nama = "Sorting";
    materi.Deskripsi = "Urut";
    materi.Kode_MK = "IF101";
    materi.MataKuliah.Nama = "Algoritma";  // the listings fill only the course's name

    Room room;
    room.ID = 6;
    room.Kode = "ABC";
    room.PlayerList = "p1,p2";
    room.KeyPlayer = "p1";
    room.IDMateri = 7;

    Login login;
    login.Username = "admin";
    login.Password = "rahasia";

    struct Row {
        std::string_view name;
        std::string actual;
        std::string expected;
    };
    const Row rows[] = {
        {"JenisSoal", Json(JenisSoal{3, "Pilihan ganda"}), R"({"ID":3,"Nama":"Pilihan ganda"})"},
        {"Login", Json(login), R"({"Username":"admin","Password":"rahasia"})"},
        {"MataKuliah", Json(Algoritma()), R"({"Kode":"IF101","Nama":"Algoritma","SKS":3,"Deskripsi":"Dasar"})"},
        {"Mahasiswa", Json(Budi()),
         R"({"ID":5,"Email":"budi@kampus.ac.id","Nama":"Budi","Coin":-2,"Powerups":4,"IsAdmin":true})"},
        {"Leaderboard", Json(board),
         R"({"ID":1,"Skor":90,"ID_materi":3,"ID_player":5,"Mahasiswa":)"
         R"({"ID":5,"Email":"budi@kampus.ac.id","Nama":"Budi","Coin":-2,"Powerups":4,"IsAdmin":true}})"},
        {"Materi", Json(materi),
         R"({"ID":7,"Nama":"Sorting","Deskripsi":"Urut","Kode_MK":"IF101",)"
         R"("MataKuliah":{"Kode":"","Nama":"Algoritma","SKS":0,"Deskripsi":""}})"},
        {"PilihanJawaban", Json(Choice(4, "a&b", true)),
         WithZeroHeader(R"("ID":4,"ID_soal":9,"Pilihan":"a\u0026b","IsTrue":true,"IgnoreCase":false})")},
        {"Room", Json(room),
         WithZeroHeader(R"("ID":6,"Kode":"ABC","PlayerList":"p1,p2","KeyPlayer":"p1","IDMateri":7})")},
        {"Soal", Json(Question()),
         WithZeroHeader(R"("ID":9,"Soal":"2+2?","PilihanJawaban":[)" + WithZeroHeader(
                            R"("ID":1,"ID_soal":9,"Pilihan":"4","IsTrue":true,"IgnoreCase":false},)") +
                        WithZeroHeader(R"("ID":2,"ID_soal":9,"Pilihan":"a\u0026b","IsTrue":false,"IgnoreCase":false}],)") +
                        R"("Kesulitan":2,"ID_Materi":7,)"
                        R"("Materi":{"ID":7,"Nama":"Aritmetika","Deskripsi":"","Kode_MK":"",)"
                        R"("MataKuliah":{"Kode":"","Nama":"","SKS":0,"Deskripsi":""}},)"
                        R"("ID_jenis_soal":1,"JenisSoal":{"ID":0,"Nama":""},"Images":"img/1.png"})")},
    };
    // SCOPED_TRACE adds the row's name to any failure message. EXPECT_EQ lets the loop go on, so
    // one run reports every mismatching record.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.actual, row.expected);
    }
}

// A zero record keeps every key: texts as "", numbers as 0, flags as false. Nested records are
// written in full rather than as null, an empty vector is [] and a vector of records is an array
// of objects.
TEST(RecordJsonForm, ZeroRecordsKeepEveryKeyAndEveryNestedObject) {
    struct Row {
        std::string_view name;
        std::string actual;
        std::string expected;
    };
    const Row rows[] = {
        {"JenisSoal", Json(JenisSoal{}), R"({"ID":0,"Nama":""})"},
        {"Login", Json(Login{}), R"({"Username":"","Password":""})"},
        {"MataKuliah", Json(MataKuliah{}), R"({"Kode":"","Nama":"","SKS":0,"Deskripsi":""})"},
        {"Mahasiswa", Json(Mahasiswa{}), R"({"ID":0,"Email":"","Nama":"","Coin":0,"Powerups":0,"IsAdmin":false})"},
        {"Leaderboard", Json(Leaderboard{}),
         R"({"ID":0,"Skor":0,"ID_materi":0,"ID_player":0,)"
         R"("Mahasiswa":{"ID":0,"Email":"","Nama":"","Coin":0,"Powerups":0,"IsAdmin":false}})"},
        {"Materi", Json(Materi{}),
         R"({"ID":0,"Nama":"","Deskripsi":"","Kode_MK":"","MataKuliah":{"Kode":"","Nama":"","SKS":0,"Deskripsi":""}})"},
        {"PilihanJawaban", Json(PilihanJawaban{}),
         WithZeroHeader(R"("ID":0,"ID_soal":0,"Pilihan":"","IsTrue":false,"IgnoreCase":false})")},
        {"Room", Json(Room{}), WithZeroHeader(R"("ID":0,"Kode":"","PlayerList":"","KeyPlayer":"","IDMateri":0})")},
        {"Soal without choices", Json(Soal{}),
         WithZeroHeader(R"("ID":0,"Soal":"","PilihanJawaban":[],"Kesulitan":0,"ID_Materi":0,)"
                        R"("Materi":{"ID":0,"Nama":"","Deskripsi":"","Kode_MK":"",)"
                        R"("MataKuliah":{"Kode":"","Nama":"","SKS":0,"Deskripsi":""}},)"
                        R"("ID_jenis_soal":0,"JenisSoal":{"ID":0,"Nama":""},"Images":""})")},
        {"empty listing", Json(std::vector<Materi>{}), "[]"},
        {"listing", Json(std::vector<JenisSoal>{{1, "Isian"}, {2, "Pilihan ganda"}}),
         R"([{"ID":1,"Nama":"Isian"},{"ID":2,"Nama":"Pilihan ganda"}])"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.actual, row.expected);
    }
}

// The header's own ID, set to 99 through RecordHeader::ID, never appears; only the record's ID 6
// is written. A set instant is written in UTC with a Z suffix. A fraction of 500000000 ns comes
// out as .5 with trailing zeros dropped, and whole seconds get no fraction. A set DeletedAt
// becomes a string instead of null.
TEST(RecordJsonForm, HeaderIdStaysHiddenAndFilledHeaderInstantsAreWritten) {
    Room room;
    room.RecordHeader::ID = 99;
    room.ID = 6;
    room.CreatedAt = mvc::Instant::FromCivil(2024, 7, 8, 13, 5, 0, 500000000);
    room.DeletedAt = mvc::Instant::FromCivil(2024, 7, 9, 0, 0, 0);
    EXPECT_EQ(Json(room), R"({"CreatedAt":"2024-07-08T13:05:00.5Z","UpdatedAt":"0001-01-01T00:00:00Z",)"
                          R"("DeletedAt":"2024-07-09T00:00:00Z","ID":6,"Kode":"","PlayerList":"","KeyPlayer":"",)"
                          R"("IDMateri":0})");
}

TEST(RecordJsonForm, TextsAreEscapedForHtml) {
    Mahasiswa m;
    m.Nama = "<b>\"Sari\" & 'Tono'</b>\n";
    m.Email = "x\xe2\x80\xa8y\xff";
    EXPECT_EQ(Json(m), R"({"ID":0,"Email":"x\u2028y)"
                       "\xef\xbf\xbd"
                       R"(","Nama":"\u003cb\u003e\"Sari\" \u0026 'Tono'\u003c/b\u003e\n","Coin":0,"Powerups":0,)"
                       R"("IsAdmin":false})");
}

// The pretty form indents two spaces per level, puts a space after each colon and each member on
// its own line, and closes a nested object at its parent's indent, with no trailing newline. An
// empty array stays [] on one line.
TEST(RecordJsonForm, PrettyLayoutIndentsNestedRecords) {
    Leaderboard board;
    board.Skor = 10;
    EXPECT_EQ(Json(board, true),
              "{\n"
              "  \"ID\": 0,\n"
              "  \"Skor\": 10,\n"
              "  \"ID_materi\": 0,\n"
              "  \"ID_player\": 0,\n"
              "  \"Mahasiswa\": {\n"
              "    \"ID\": 0,\n"
              "    \"Email\": \"\",\n"
              "    \"Nama\": \"\",\n"
              "    \"Coin\": 0,\n"
              "    \"Powerups\": 0,\n"
              "    \"IsAdmin\": false\n"
              "  }\n"
              "}");
    EXPECT_EQ(Json(Soal{}.PilihanJawaban, true), "[]");
}

}  // namespace
}  // namespace models
