/*
 * Checks the Validate methods of the model records and the Required rule of mvc::Validation.
 * Validated builds a zero record, lets a lambda set some fields, runs Validate into a fresh
 * Validation and collects the messages. ExpectRows then compares each case's whole message list,
 * so the order of checks inside Validate matters. Later tests show that Validate appends to errors
 * already in a Validation, and that Required fails only for the zero value of each kind, looking
 * into nested records and optionals.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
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
#include "mvc/record/validation.hpp"

namespace models {
namespace {

using Messages = std::vector<std::string>;

// R{} value-initialises the record, so every field the lambda leaves alone is zero. The key check
// requires that every message a record's Validate adds has the empty key.
template <class R>
Messages Validated(const std::function<void(R&)>& fill) {
    R record{};
    fill(record);
    mvc::Validation v;
    record.Validate(v);
    Messages messages;
    for (const auto& error : v.Errors()) {
        EXPECT_EQ(error.key, "") << error.message;
        messages.push_back(error.message);
    }
    return messages;
}

// expected is the complete ordered list, so a message added, dropped or moved within Validate
// fails the row.
struct Row {
    std::string_view name;
    Messages actual;
    Messages expected;
};

// Taking an initializer_list lets each test write its cases inline. SCOPED_TRACE names the failing
// case.
void ExpectRows(std::initializer_list<Row> rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.actual, row.expected);
    }
}

TEST(RecordValidation, JenisSoal) {
    ExpectRows({
        {"empty", Validated<JenisSoal>([](auto&) {}), {"Nama tidak boleh kosong"}},
        {"named", Validated<JenisSoal>([](auto& r) { r.Nama = "Isian"; }), {}},
    });
}

// A Skor of 0 counts as missing, like an unset ID. The nested Mahasiswa is not checked: the last
// case leaves it all zero and still passes.
TEST(RecordValidation, Leaderboard) {
    ExpectRows({
        {"empty", Validated<Leaderboard>([](auto&) {}),
         {"Skor tidak boleh kosong", "ID Materi tidak boleh kosong", "ID Player tidak boleh kosong"}},
        {"score 0 only",
         Validated<Leaderboard>([](auto& r) {
             r.ID_materi = 3;
             r.ID_player = 9;
         }),
         {"Skor tidak boleh kosong"}},
        {"no player",
         Validated<Leaderboard>([](auto& r) {
             r.Skor = 1;
             r.ID_materi = 3;
         }),
         {"ID Player tidak boleh kosong"}},
        {"complete, the student left empty",
         Validated<Leaderboard>([](auto& r) {
             r.Skor = 1;
             r.ID_materi = 3;
             r.ID_player = 9;
         }),
         {}},
    });
}

TEST(RecordValidation, Login) {
    ExpectRows({
        {"empty", Validated<Login>([](auto&) {}), {"Username tidak boleh kosong", "Password tidak boleh kosong"}},
        {"no password", Validated<Login>([](auto& r) { r.Username = "admin"; }), {"Password tidak boleh kosong"}},
        {"complete",
         Validated<Login>([](auto& r) {
             r.Username = "admin";
             r.Password = "x";
         }),
         {}},
    });
}

// Nama is checked before Email. ID, Coin and IsAdmin play no part, and a zero Coin is accepted
// once both texts are set.
TEST(RecordValidation, Mahasiswa) {
    ExpectRows({
        {"empty: Nama before Email", Validated<Mahasiswa>([](auto&) {}),
         {"Nama tidak boleh kosong", "Email tidak boleh kosong"}},
        {"no e-mail", Validated<Mahasiswa>([](auto& r) { r.Nama = "Budi"; }), {"Email tidak boleh kosong"}},
        {"other fields do not count",
         Validated<Mahasiswa>([](auto& r) {
             r.ID = 1;
             r.Coin = 5;
             r.IsAdmin = true;
         }),
         {"Nama tidak boleh kosong", "Email tidak boleh kosong"}},
        {"complete, zero coins",
         Validated<Mahasiswa>([](auto& r) {
             r.Nama = "Budi";
             r.Email = "b@x.id";
         }),
         {}},
    });
}

// Only Materi's own Nama is required; setting the nested MataKuliah's Nama does not satisfy it.
TEST(RecordValidation, Materi) {
    ExpectRows({
        {"empty", Validated<Materi>([](auto&) {}), {"Nama tidak boleh kosong"}},
        {"named only", Validated<Materi>([](auto& r) { r.Nama = "Sorting"; }), {}},
        {"course name does not count", Validated<Materi>([](auto& r) { r.MataKuliah.Nama = "Algoritma"; }),
         {"Nama tidak boleh kosong"}},
    });
}

// The messages come in the order Nama, Kode, SKS. SKS 0 counts as empty, and Deskripsi may stay
// empty.
TEST(RecordValidation, MataKuliah) {
    ExpectRows({
        {"empty: Nama, Kode, SKS", Validated<MataKuliah>([](auto&) {}),
         {"Nama tidak boleh kosong", "Kode mata kuliah tidak boleh kosong", "SKS tidak boleh kosong"}},
        {"SKS 0",
         Validated<MataKuliah>([](auto& r) {
             r.Nama = "Algoritma";
             r.Kode = "IF101";
         }),
         {"SKS tidak boleh kosong"}},
        {"valid with empty Deskripsi",
         Validated<MataKuliah>([](auto& r) {
             r.Nama = "Algoritma";
             r.Kode = "IF101";
             r.SKS = 3;
         }),
         {}},
    });
}

// Both flags go through the required rule, so a false flag is reported as empty. Only a choice
// whose IsTrue and IgnoreCase are both true passes.
TEST(RecordValidation, PilihanJawaban) {
    ExpectRows({
        {"empty", Validated<PilihanJawaban>([](auto&) {}),
         {"Pilihan tidak boleh kosong", "Is True tidak boleh kosong", "Ignore Case tidak boleh kosong"}},
        {"IgnoreCase false",
         Validated<PilihanJawaban>([](auto& r) {
             r.Pilihan = "4";
             r.IsTrue = true;
         }),
         {"Ignore Case tidak boleh kosong"}},
        {"IsTrue false",
         Validated<PilihanJawaban>([](auto& r) {
             r.Pilihan = "4";
             r.IgnoreCase = true;
         }),
         {"Is True tidak boleh kosong"}},
        {"both flags true",
         Validated<PilihanJawaban>([](auto& r) {
             r.Pilihan = "4";
             r.IsTrue = true;
             r.IgnoreCase = true;
         }),
         {}},
    });
}

// Only Kode is checked, and the check does not trim: a single blank counts as filled.
TEST(RecordValidation, Room) {
    ExpectRows({
        {"empty", Validated<Room>([](auto&) {}), {"Kode tidak boleh kosong"}},
        {"a single blank passes", Validated<Room>([](auto& r) { r.Kode = " "; }), {}},
        {"other fields do not count",
         Validated<Room>([](auto& r) {
             r.PlayerList = "p1";
             r.IDMateri = 3;
         }),
         {"Kode tidak boleh kosong"}},
    });
}

// Only the question text and Kesulitan are required. The choices are not validated, since a list
// holding one all-zero PilihanJawaban passes.
TEST(RecordValidation, Soal) {
    ExpectRows({
        {"empty", Validated<Soal>([](auto&) {}), {"Soal tidak boleh kosong", "Kesulitan tidak boleh kosong"}},
        {"Kesulitan 0", Validated<Soal>([](auto& r) { r.Soal = "2+2?"; }), {"Kesulitan tidak boleh kosong"}},
        {"choices are not checked",
         Validated<Soal>([](auto& r) {
             r.Soal = "2+2?";
             r.Kesulitan = 1;
             r.PilihanJawaban = {PilihanJawaban{}};
         }),
         {}},
    });
}

// An error added before Validate keeps first place and its own key, and Validate appends after it.
// HasErrors reports both; Kept stays false after these calls.
TEST(RecordValidation, AddsToErrorsAlreadyInTheContext) {
    mvc::Validation v;
    v.Add("restored", "Dari cookie");
    Mahasiswa m;
    m.Nama = "Budi";
    m.Validate(v);
    ASSERT_EQ(v.Errors().size(), 2u);
    EXPECT_EQ(v.Errors()[0].message, "Dari cookie");
    EXPECT_EQ(v.Errors()[1].message, "Email tidak boleh kosong");
    EXPECT_TRUE(v.HasErrors());
    EXPECT_FALSE(v.Kept());
}

// Zero per kind: empty text, 0 signed or unsigned, false, an empty list, a record whose fields
// (nested ones included) are all zero, a zero Instant and an empty optional. A blank text, -1, a
// list with one zero record and a record with only a nested field set all pass.
TEST(RequiredRule, FailsOnlyForTheZeroValueOfEachKind) {
    struct Row {
        std::string_view name;
        bool fails;
        std::function<void(mvc::Validation&)> check;
    };
    const Row rows[] = {
        {"empty text", true, [](auto& v) { v.Required(std::string(), "m"); }},
        {"blank text", false, [](auto& v) { v.Required(std::string(" "), "m"); }},
        {"unsigned 0", true, [](auto& v) { v.Required(std::uint64_t{0}, "m"); }},
        {"unsigned 1", false, [](auto& v) { v.Required(std::uint64_t{1}, "m"); }},
        {"signed 0", true, [](auto& v) { v.Required(std::int64_t{0}, "m"); }},
        {"signed -1", false, [](auto& v) { v.Required(std::int64_t{-1}, "m"); }},
        {"false", true, [](auto& v) { v.Required(false, "m"); }},
        {"true", false, [](auto& v) { v.Required(true, "m"); }},
        {"empty list", true, [](auto& v) { v.Required(std::vector<PilihanJawaban>{}, "m"); }},
        {"list of one zero record", false, [](auto& v) { v.Required(std::vector<PilihanJawaban>(1), "m"); }},
        {"zero record", true, [](auto& v) { v.Required(Materi{}, "m"); }},
        {"record with a nested field set", false,
         [](auto& v) {
             Materi m;
             m.MataKuliah.SKS = 1;
             v.Required(m, "m");
         }},
        {"zero header instant", true, [](auto& v) { v.Required(mvc::Instant{}, "m"); }},
        {"empty nullable instant", true, [](auto& v) { v.Required(std::optional<mvc::Instant>{}, "m"); }},
    };
    // Each row gets a fresh Validation, so HasErrors reflects that row's single check alone.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mvc::Validation v;
        row.check(v);
        EXPECT_EQ(v.HasErrors(), row.fails);
    }
}

// An optional that holds a zero Instant still fails, so Required judges the held value, not just
// whether the optional is engaged.
TEST(RequiredRule, LooksThroughANullableToTheValueItHolds) {
    mvc::Validation v;
    v.Required(std::optional<mvc::Instant>{mvc::Instant{}}, "m");
    EXPECT_TRUE(v.HasErrors());
}

}  // namespace
}  // namespace models
