/*
 * Tests the database Handle against a scratch database. It covers typed reads into records and
 * scalars, bound arguments, single-row queries, error kinds and server error numbers. It also
 * covers transactions and the use of several connections while a result is open. The fixture skips
 * each test when no scratch database is available and otherwise makes a fresh ScratchDb for it.
 * Open returns a Handle whose Query yields a result set read with Next and then Read. Failures
 * surface as Error, whose kind names the failing stage: connect, query, exec or read.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "mvc/db/handle.hpp"
#include "mvc/record/field.hpp"
#include "tests/support/scratch_db.hpp"

namespace {

using mvc::db::Error;
using mvc::db::Handle;
using testing_support::ScratchDb;

// Records of the two shapes the reads are tried on: one with the record header before its own
// fields (its ID hiding the header's), one of plain fields.
struct Choice : mvc::RecordHeader {
    std::uint64_t ID{};
    std::uint64_t ID_soal{};
    std::string Pilihan;
    bool IsTrue{};
    bool IgnoreCase{};

    static constexpr std::string_view kRecordName = "Choice";
    // The header's field list comes first, followed by this type's own five fields in column
    // order.
    static constexpr auto Fields() {
        using mvc::F;
        return std::tuple_cat(mvc::HeaderFields<Choice>(),
                              std::tuple{F<&Choice::ID>("ID"), F<&Choice::ID_soal>("ID_soal"),
                                         F<&Choice::Pilihan>("Pilihan"), F<&Choice::IsTrue>("IsTrue"),
                                         F<&Choice::IgnoreCase>("IgnoreCase")});
    }
};

struct Student {
    std::uint64_t ID{};
    std::string Email;
    std::string Nama;
    std::int64_t Coin{};
    std::int64_t Powerups{};
    bool IsAdmin{};

    static constexpr std::string_view kRecordName = "Student";
    static constexpr auto Fields() {
        using mvc::F;
        // This field order is the read order when a Student is used as a read destination.
        return std::tuple{F<&Student::ID>("ID"),     F<&Student::Email>("Email"),       F<&Student::Nama>("Nama"),
                          F<&Student::Coin>("Coin"), F<&Student::Powerups>("Powerups"), F<&Student::IsAdmin>("IsAdmin")};
    }
};

class HandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a scratch database the test is skipped, not failed.
        if (!ScratchDb::Available()) GTEST_SKIP() << "no test database (run through scripts/test.sh)";
        scratch_ = std::make_unique<ScratchDb>();
    }
    std::unique_ptr<ScratchDb> scratch_;
};

// Runs the callable and returns the kind of the Error it throws. If nothing is thrown, it records
// a test failure and returns kConnect.
Error::Kind KindOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const Error& e) {
        return e.kind;
    }
    ADD_FAILURE() << "no database error";
    return Error::Kind::kConnect;
}

TEST_F(HandleTest, TypedReadsAndTheirFailures) {
    // A table without the schema's constraints, so that every kind of bad value can be stored.
    scratch_->Run(
        "CREATE TABLE raw (ID BIGINT, ID_soal BIGINT, pilihan VARCHAR(32), isTrue INT, ignoreCase INT);"
        "INSERT INTO raw VALUES (1, 2, 'Benar', 1, 0);");
    // Each row first restores the single clean row, so rows cannot affect one another. A NULL
    // string, a negative value for an unsigned field, and a flag holding anything but 0 or 1 are
    // read failures, not conversions.
    struct Row {
        const char* name;
        const char* update;  // applied to the one row before reading
        bool fails;
    } rows[] = {
        {"clean row", "UPDATE raw SET ID=1", false},
        {"NULL text", "UPDATE raw SET pilihan=NULL", true},
        {"negative into unsigned", "UPDATE raw SET ID_soal=-5", true},
        {"flag holding 2", "UPDATE raw SET isTrue=2", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        scratch_->Run("DELETE FROM raw; INSERT INTO raw VALUES (1, 2, 'Benar', 1, 0);");
        scratch_->Run(row.update);
        // A fresh Handle per row reads the data the scratch database has just written.
        auto db = scratch_->Open();
        auto rs = db.Query("SELECT * FROM raw");
        ASSERT_TRUE(rs.Next());
        Choice pilihan;
        if (row.fails) {
            EXPECT_EQ(KindOf([&] { rs.ReadScalars(pilihan); }), Error::Kind::kRead);
        } else {
            rs.ReadScalars(pilihan);
            EXPECT_EQ(pilihan.ID_soal, 2u);
            EXPECT_EQ(pilihan.Pilihan, "Benar");
            EXPECT_TRUE(pilihan.IsTrue);
            EXPECT_FALSE(pilihan.IgnoreCase);
        }
    }
}

TEST_F(HandleTest, ColumnCountMustMatchTheDestinations) {
    auto db = scratch_->Open();
    auto rs = db.Query("SELECT ?, ?", 1, "dua");
    ASSERT_TRUE(rs.Next());
    std::int64_t one = 0;
    // Reading fewer destinations than the row has columns is a read error. A second Read of the
    // same row with both destinations still succeeds.
    EXPECT_EQ(KindOf([&] { rs.Read(one); }), Error::Kind::kRead);
    std::string two;
    rs.Read(one, two);
    EXPECT_EQ(one, 1);
    EXPECT_EQ(two, "dua");
}

TEST_F(HandleTest, ArgumentsNeverChangeTheStatement) {
    auto db = scratch_->Open();
    // Quotes, backslashes and SQL inside an argument are stored verbatim. The injected condition
    // in the second query matches nothing.
    db.Exec("INSERT INTO jenis_soal (ID, Nama) VALUES (?, ?)", 7, "a'b\\\"; DROP TABLE jenis_soal; --");
    auto row = db.QueryRow<std::string>("SELECT Nama FROM jenis_soal WHERE ID=?", 7);
    ASSERT_TRUE(row);
    EXPECT_EQ(std::get<0>(*row), "a'b\\\"; DROP TABLE jenis_soal; --");
    auto none = db.QueryRow<std::string>("SELECT Nama FROM jenis_soal WHERE Nama=?", "x' OR '1'='1");
    EXPECT_FALSE(none);
}

TEST_F(HandleTest, SingleRowQueryHasADistinctNoRowOutcome) {
    auto db = scratch_->Open();
    // An absent row gives an empty result, distinct from a present row whose value is 0.
    EXPECT_FALSE(db.QueryRow<std::int64_t>("SELECT coin FROM mahasiswa WHERE email=?", "tidak@ada"));
    db.Exec("INSERT INTO mahasiswa (nama, email, coin, powerups, isAdmin) VALUES (?, ?, ?, ?, ?)", "Ani", "ani@x", 0,
            3, false);
    auto coin = db.QueryRow<std::int64_t>("SELECT coin FROM mahasiswa WHERE email=?", "ani@x");
    ASSERT_TRUE(coin);
    EXPECT_EQ(std::get<0>(*coin), 0);
}

TEST_F(HandleTest, DuplicateKeyCarriesTheServersErrorNumber) {
    auto db = scratch_->Open();
    // The repeated Kode_MK is rejected as an exec error that keeps the server's error number,
    // compared here with mvc::db::kDuplicateKey.
    db.Exec("INSERT INTO mata_kuliah (Kode_MK, Nama, SKS, Deskripsi) VALUES (?, ?, ?, ?)", "IF1", "A", 3, "");
    try {
        db.Exec("INSERT INTO mata_kuliah (Kode_MK, Nama, SKS, Deskripsi) VALUES (?, ?, ?, ?)", "IF1", "B", 2, "");
        FAIL() << "duplicate accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind, Error::Kind::kExec);
        EXPECT_EQ(e.server_errno, mvc::db::kDuplicateKey);
    }
}

TEST_F(HandleTest, SecondConnectionWhileAResultIsOpen) {
    scratch_->Run("INSERT INTO jenis_soal VALUES (1, 'Satu'), (2, 'Dua'), (3, 'Tiga');");
    auto db = scratch_->Open();
    // While outer is still being iterated, each QueryRow must run on another connection. Getting
    // all three names back in order shows the outer result was not disturbed.
    auto outer = db.Query("SELECT ID FROM jenis_soal ORDER BY ID");
    std::vector<std::string> names;
    while (outer.Next()) {
        std::uint64_t id = 0;
        outer.Read(id);
        auto inner = db.QueryRow<std::string>("SELECT Nama FROM jenis_soal WHERE ID=?", id);
        ASSERT_TRUE(inner);
        names.push_back(std::get<0>(*inner));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Satu", "Dua", "Tiga"}));
}

TEST_F(HandleTest, LastInsertIdComesFromTheInsertingConnection) {
    auto db = scratch_->Open();
    // A result set holds one connection while the insert runs on another.
    auto open = db.Query("SELECT 1");
    // LAST_INSERT_ID is per connection. A positive id that finds the inserted row shows the
    // QueryRow ran on the connection that did the insert.
    db.Exec("INSERT INTO soal (soal, ID_materi, kesulitan, ID_jenis_soal, images) VALUES (?, ?, ?, ?, ?)", "Q", 1, 1,
            1, "");
    auto id = db.QueryRow<std::uint64_t>("SELECT LAST_INSERT_ID()");
    ASSERT_TRUE(id);
    EXPECT_GT(std::get<0>(*id), 0u);
    auto stored = db.QueryRow<std::string>("SELECT soal FROM soal WHERE ID=?", std::get<0>(*id));
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::get<0>(*stored), "Q");
}

TEST_F(HandleTest, TransactionsCommitOrRollBack) {
    {
        auto db = scratch_->Open();
        // Of ids 10, 11 and 12, only 11 is committed and survives.
        db.Begin();
        db.Exec("INSERT INTO jenis_soal VALUES (10, 'Batal')");
        db.Rollback();
        db.Begin();
        db.Exec("INSERT INTO jenis_soal VALUES (11, 'Jadi')");
        db.Commit();
        db.Begin();
        db.Exec("INSERT INTO jenis_soal VALUES (12, 'Tertinggal')");
        // The handle closes with the transaction open: undone.
    }
    auto db = scratch_->Open();
    auto rows = db.Query("SELECT ID FROM jenis_soal ORDER BY ID");
    std::vector<std::uint64_t> ids;
    while (rows.Next()) rows.Read(ids.emplace_back());
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{11}));
}

TEST_F(HandleTest, JoinedColumnsOfAMissingRowReadAsZero) {
    // No mahasiswa row has ID 999, so the LEFT JOIN fills every Student column with NULL.
    scratch_->Run("INSERT INTO leaderboard (skor, ID_materi, ID_player) VALUES (90, 1, 999);");
    auto db = scratch_->Open();
    auto rows = db.Query(
        "SELECT leaderboard.*, mahasiswa.* FROM leaderboard LEFT JOIN mahasiswa ON mahasiswa.ID = leaderboard.ID_player");
    ASSERT_TRUE(rows.Next());
    std::uint64_t id, skor, materi, player;
    Student student;
    student.Nama = "stale";
    // Plain Columns rejects those NULLs as a read error. Joined reads them as zero and empty
    // values, overwriting the stale name.
    EXPECT_EQ(KindOf([&] { rows.Read(id, skor, materi, player, mvc::db::Columns<Student>{student}); }),
              Error::Kind::kRead);
    rows.Read(id, skor, materi, player, mvc::db::Joined(student));
    EXPECT_EQ(skor, 90u);
    EXPECT_EQ(student.Nama, "");
    EXPECT_EQ(student.ID, 0u);
}

TEST(HandleConnect, FailuresShowAtTheFirstStatement) {
    // Opening reads the name only: nothing listens on port 1, yet Open succeeds.
    auto db = Handle::Open("u:p@tcp(127.0.0.1:1)/quiz?timeout=2s");
    // A connection failure is reported with the kind of the statement that hit it, while an
    // unparsable name fails at Open as kConnect.
    EXPECT_EQ(KindOf([&] { db.Query("SELECT 1"); }), Error::Kind::kQuery);
    EXPECT_EQ(KindOf([&] { db.Exec("DELETE FROM x"); }), Error::Kind::kExec);
    EXPECT_EQ(KindOf([] { Handle::Open("no slash"); }), Error::Kind::kConnect);
}

}  // namespace

namespace {

TEST_F(HandleTest, AResultThatBreaksOffIsAFailureNotAShortList) {
    auto db = scratch_->Open();
    // The connection's own id is taken so that a second connection can kill it mid-stream.
    auto id = db.QueryRow<std::uint64_t>("SELECT CONNECTION_ID()");
    ASSERT_TRUE(id);
    // The same connection serves the next query; the sequence is streamed row by row.
    auto rows = db.Query("SELECT seq FROM seq_1_to_5000000");
    ASSERT_TRUE(rows.Next());
    // After the kill, a later Next must throw kQuery rather than end the loop as if the rows had
    // run out.
    scratch_->Open().Exec("KILL CONNECTION ?", std::get<0>(*id));
    EXPECT_EQ(KindOf([&] {
                  while (rows.Next()) {
                  }
              }),
              Error::Kind::kQuery);
}

}  // namespace

namespace {

TEST_F(HandleTest, PlaceholdersInsideCommentsAndQuotesAreText) {
    auto db = scratch_->Open();
    // Only the bare ? is a placeholder. The ones inside the quoted string, the block comment and
    // the line comment stay text, so the single argument 5 binds to the second column.
    auto row = db.QueryRow<std::string, std::int64_t>(
        "SELECT '?' /* not ? a placeholder */, ? -- nor ?\n", 5);
    ASSERT_TRUE(row);
    EXPECT_EQ(std::get<0>(*row), "?");
    EXPECT_EQ(std::get<1>(*row), 5);
}

}  // namespace
