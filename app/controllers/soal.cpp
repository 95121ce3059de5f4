/*
 * Implements the question actions. For each row a read takes, it fetches that question's choices
 * with a second query while the first result is still open. So each Soal comes back with
 * PilihanJawaban filled. Create and Update run under InTransaction, writing the question row first
 * and its choices after. Step wraps each sub-step so that its failure answers with its own text.
 */
#include "app/controllers/soal.hpp"

#include <algorithm>

namespace app {
namespace {

using models::PilihanJawaban;
using models::Soal;

// The six question columns of `soal` in table order (the record declares Kesulitan before
// ID_Materi), then the statement's further destinations.
template <class... More>
void ReadQuestion(mvc::db::ResultSet& row, Soal& soal, More&&... more) {
    // Columns are read by position, so this order must follow the table, not the field order of
    // Soal; further destinations take the columns after the sixth.
    row.Read(soal.ID, soal.Soal, soal.ID_Materi, soal.Kesulitan, soal.ID_jenis_soal, soal.Images,
             std::forward<More>(more)...);
}

// A LIMIT below zero takes no rows instead of failing the statement.
std::int64_t RowBound(std::int64_t bound) { return std::max<std::int64_t>(bound, 0); }

}  // namespace

// One extra query runs per question read: ten questions cost eleven queries in all.
template <class ReadRow>
std::vector<Soal> SoalController::ReadQuestions(Handle& db, ResultSet& rows, ReadRow read) {
    return ReadAll<Soal>(rows, [&](ResultSet& row, Soal& soal) {
        read(row, soal);
        // read has already filled soal.ID, so the choices are looked up by the row's own ID.
        soal.PilihanJawaban = LoadChoices(db, soal.ID);
    });
}

std::vector<PilihanJawaban> SoalController::LoadChoices(Handle& db, std::uint64_t id) {
    // A failure here answers with the choice-read text instead of the caller's question text.
    return Step(DbAnswers::Reads(msg::kChoiceReadFailed), [&] {
        auto rows = db.Query("SELECT * FROM pilihan_jawaban WHERE ID_soal = ?", id);
        return ReadAll<PilihanJawaban>(rows);
    });
}

mvc::Result SoalController::GetSoalById(std::int64_t id) {
    return WithDb(DbAnswers::Reads(), [&](Handle& db) {
        auto rows = db.Query("SELECT * FROM soal WHERE id=?", id);
        return mvc::JsonOf(ReadQuestions(db, rows, [](ResultSet& row, Soal& soal) { ReadQuestion(row, soal); }));
    });
}

mvc::Result SoalController::Index(std::int64_t ID_materi, std::int64_t limit) {
    return WithDb(DbAnswers::Reads(msg::kSoalReadFailed), [&](Handle& db) {
        // Three cases. A material above 0 gives up to limit random questions of it, and a limit of
        // 0 or below gives none. No material with limit 0 or below gives all questions shuffled.
        // No material with limit 5 gives 5 random questions of any material.
        auto rows =
            ID_materi > 0 ? db.Query("SELECT * FROM soal LEFT JOIN materi ON materi.ID = soal.ID_materi  WHERE "
                                     "ID_materi = ? ORDER BY RAND() LIMIT ? ",
                                     ID_materi, RowBound(limit))
            : limit <= 0 ? db.Query("SELECT * FROM soal LEFT JOIN materi ON materi.ID = soal.ID_materi ORDER BY RAND() ")
                         : db.Query("SELECT * FROM soal  LEFT JOIN materi ON materi.ID = soal.ID_materi ORDER BY "
                                    "RAND()  LIMIT ?",
                                    limit);
        // A question whose material is gone is listed with an empty Materi.
        return mvc::JsonOf(ReadQuestions(
            db, rows, [](ResultSet& row, Soal& soal) { ReadQuestion(row, soal, mvc::db::Joined(soal.Materi)); }));
    });
}

mvc::Result SoalController::GetAll(std::int64_t ID_materi, std::int64_t limit) {
    return WithDb(DbAnswers::Reads(msg::kSoalReadFailed), [&](Handle& db) {
        // A limit of zero or below is answered before any counting query runs.
        if (limit <= 0) return mvc::Text(msg::kLimitNotPositive);
        // Only the medium and hard levels are counted: their counts cap the bounds, while the easy
        // bound is the limit itself.
        const auto medium = Step(msg::kMediumCheckFailed, [&] {
            return QueryValue<std::int64_t>(db, "SELECT COUNT(*) FROM soal WHERE Kesulitan = 2 AND ID_materi = ?",
                                            ID_materi);
        });
        const auto hard = Step(msg::kHardCheckFailed, [&] {
            return QueryValue<std::int64_t>(db, "SELECT COUNT(*) FROM soal WHERE Kesulitan = 3 AND ID_materi = ?",
                                            ID_materi);
        });
        // Up to limit easy, limit - 2 medium and limit - 4 hard questions; a shortfall at one
        // level leaves the others as they are.
        const std::int64_t easy_bound = limit;
        // Example: limit 5 with 1 medium and 7 hard stored gives easy bound 5, medium min(1, 3) =
        // 1 and hard min(7, 1) = 1, so at most 7 questions.
        const std::int64_t medium_bound = medium < limit - 2 ? medium : limit - 2;
        // With limit 3, limit - 4 is -1, and RowBound turns the hard LIMIT into 0, so no hard
        // question is drawn.
        const std::int64_t hard_bound = hard < limit - 4 ? hard : limit - 4;
        // The three levels are joined with UNION ALL and then shuffled; each level's LIMIT applies
        // before the shuffle, so the picks within a level are not random.
        auto rows = db.Query(
            "SELECT * FROM ((SELECT *, 1 AS level FROM soal WHERE Kesulitan = 1 AND ID_materi = ? LIMIT ?) UNION ALL "
            "(SELECT *, 2 AS level FROM soal WHERE Kesulitan = 2 AND ID_materi = ? LIMIT ?) UNION ALL (SELECT *, 3 AS "
            "level FROM soal WHERE Kesulitan = 3 AND ID_materi = ? LIMIT ?)) AS all_soals ORDER BY RAND()",
            ID_materi, RowBound(easy_bound), ID_materi, RowBound(medium_bound), ID_materi, RowBound(hard_bound));
        return mvc::JsonOf(ReadQuestions(db, rows, [](ResultSet& row, Soal& soal) {
            // The added level column is read into a local so the row's columns are all taken, then
            // dropped.
            std::int64_t level = 0;
            ReadQuestion(row, soal, level);
        }));
    });
}

mvc::Result SoalController::Count(std::int64_t ID_materi) {
    return WithDb(DbAnswers::All(msg::kQueryFailed), [&](Handle& db) {
        // An ID_materi of 0 or below counts every question.
        const auto count = ID_materi > 0
                               ? QueryValue<std::int64_t>(db, "SELECT COUNT(*) FROM soal WHERE ID_materi=?", ID_materi)
                               : QueryValue<std::int64_t>(db, "SELECT COUNT(*) FROM soal");
        return mvc::JsonOf(count);
    });
}

mvc::Result SoalController::Create(Soal soal) {
    if (!Valid(soal)) return mvc::Text(msg::kValidationFailed);
    return InTransaction(DbAnswers::Writes(msg::kInsertFailed, msg::kIdExists), [&](Handle& db) {
        // The question's own ID field is not written; the database assigns it.
        db.Exec("INSERT INTO soal (soal, ID_materi, kesulitan, ID_jenis_soal, images) VALUES ( ?, ?, ?, ?, ?)",
                soal.Soal, soal.ID_Materi, soal.Kesulitan, soal.ID_jenis_soal, soal.Images);
        // The new question's ID is read right after the insert, so the choices below can point to
        // it.
        const auto id =
            Step(msg::kLastIdFailed, [&] { return QueryValue<std::int64_t>(db, "SELECT LAST_INSERT_ID()"); });
        // An empty choice list inserts nothing and the creation still succeeds.
        Step(msg::kChoiceInsertFailed, [&] {
            // The stored ignoreCase is the column's default.
            for (const auto& pilihan : soal.PilihanJawaban) {
                // Any choice IDs in the request are ignored; each choice is inserted as a new row.
                db.Exec("INSERT INTO pilihan_jawaban (ID_soal, pilihan, isTrue) VALUES (?, ?, ?)", id,
                        pilihan.Pilihan, pilihan.IsTrue);
            }
        });
        return mvc::Text(msg::kSoalCreated);
    });
}

mvc::Result SoalController::Update(std::int64_t id, Soal soal) {
    if (!Valid(soal)) return mvc::Text(msg::kValidationFailed);
    return InTransaction(DbAnswers::Writes(msg::kUpdateFailed), [&](Handle& db) {
        db.Exec("UPDATE soal SET soal=?, ID_materi=?, kesulitan=?, ID_jenis_soal=?, images=? WHERE ID=?", soal.Soal,
                soal.ID_Materi, soal.Kesulitan, soal.ID_jenis_soal, soal.Images, id);
        // The question row is written before its choices, within the same InTransaction call.
        UpdateChoices(db, id, soal.PilihanJawaban);
        return mvc::Text(msg::kSoalUpdated);
    });
}

// A stored choice takes the values of the element with its ID; an element with ID 0 is added as
// a new choice. Elements naming no stored choice of this question, and stored choices that no
// element names, are left alone.
void SoalController::UpdateChoices(Handle& db, std::int64_t id, const std::vector<PilihanJawaban>& wanted) {
    // The stored choices are read once, up front. A choice inserted by the second loop is
    // therefore never met by the first.
    const auto stored =
        Step(DbAnswers::Reads(msg::kChoicesScanFailed, msg::kChoicesFetchFailed), [&] {
            auto rows = db.Query("SELECT * FROM pilihan_jawaban WHERE ID_soal=?", id);
            return ReadAll<PilihanJawaban>(rows);
        });
    Step(msg::kChoicesUpdateFailed, [&] {
        for (const auto& choice : stored) {
            // Linear search per stored choice: n stored and m wanted cost up to n×m comparisons,
            // and among duplicate IDs in wanted the first wins.
            const auto given = std::find_if(wanted.begin(), wanted.end(),
                                            [&](const PilihanJawaban& element) { return element.ID == choice.ID; });
            if (given == wanted.end()) continue;
            db.Exec("UPDATE pilihan_jawaban SET pilihan=?, isTrue=?, ignoreCase=? WHERE ID=?", given->Pilihan,
                    given->IsTrue, given->IgnoreCase, choice.ID);
        }
        for (const auto& element : wanted) {
            // Any nonzero ID is skipped here. Example: wanted IDs {4, 0, 9} against stored {4, 5}
            // update 4, insert one new choice, and leave 5 and 9 alone.
            if (element.ID != 0) continue;
            db.Exec("INSERT INTO pilihan_jawaban (ID_soal, pilihan, isTrue, ignoreCase) VALUES (?, ?, ?, ?)", id,
                    element.Pilihan, element.IsTrue, element.IgnoreCase);
        }
    });
}

mvc::Result SoalController::Delete(std::int64_t id) {
    return WithDb(DbAnswers::Writes(msg::kDeleteFailed), [&](Handle& db) {
        // The question's choices stay stored.
        db.Exec("DELETE FROM soal WHERE ID=?", id);
        // Sent even when no question had this id.
        return mvc::Text(msg::kSoalDeleted);
    });
}

}  // namespace app
