/*
 * Lists the answer choices stored for one question, and adds a validated choice to it. The
 * question ID comes from the argument, not from the record.
 */
#include "app/controllers/pilihan_jawaban.hpp"

namespace app {

mvc::Result PilihanJawabanController::Index(std::int64_t ID_soal) {
    return WithDb(DbAnswers::Reads(), [&](Handle& db) {
        auto rows = db.Query("SELECT * FROM pilihan_jawaban WHERE ID_soal=?", ID_soal);
        return mvc::JsonOf(ReadAll<models::PilihanJawaban>(rows));
    });
}

mvc::Result PilihanJawabanController::Create(models::PilihanJawaban pilihan, std::int64_t ID_soal) {
    if (!Valid(pilihan)) return mvc::Text(msg::kValidationFailed);
    return WithDb(DbAnswers::Writes(msg::kInsertFailed), [&](Handle& db) {
        // ignoreCase is written as sent here, while SoalController::Create leaves it to the column
        // default.
        db.Exec("INSERT INTO pilihan_jawaban (ID_soal, pilihan, isTrue, ignoreCase) VALUES (?, ?, ?, ?)", ID_soal,
                pilihan.Pilihan, pilihan.IsTrue, pilihan.IgnoreCase);
        return mvc::Text(msg::kPilihanCreated);
    });
}

}  // namespace app
