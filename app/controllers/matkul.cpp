/*
 * Implements the course actions. Each action runs one SQL statement on the handle that WithDb
 * passes in. It answers with the read rows as JSON or with a fixed text from msg. Create and
 * Update check the record with Valid before any database work; on a failed check they answer with
 * the validation text and touch nothing.
 */
#include "app/controllers/matkul.hpp"

namespace app {

using models::MataKuliah;

mvc::Result MataKuliahController::Index() {
    return WithDb(DbAnswers::Reads(), [](Handle& db) {
        auto rows = db.Query("SELECT * FROM mata_kuliah");
        return mvc::JsonOf(ReadAll<MataKuliah>(rows));
    });
}

mvc::Result MataKuliahController::IndexById(std::string kode) {
    return WithDb(DbAnswers::Reads(), [&](Handle& db) {
        auto rows = db.Query("SELECT * FROM mata_kuliah WHERE kode_MK=?", kode);
        return mvc::JsonOf(ReadAll<MataKuliah>(rows));
    });
}

mvc::Result MataKuliahController::Create(MataKuliah mata_kuliah) {
    if (!Valid(mata_kuliah)) return mvc::Text(msg::kValidationFailed);
    // The second text is given for an already-stored course code, and the first for any other
    // failure of the insert.
    return WithDb(DbAnswers::Writes(msg::kInsertFailed, msg::kKodeMkExists), [&](Handle& db) {
        db.Exec("INSERT INTO mata_kuliah (Kode_MK, Nama, SKS, Deskripsi) VALUES (?, ?, ?, ?)", mata_kuliah.Kode,
                mata_kuliah.Nama, mata_kuliah.SKS, mata_kuliah.Deskripsi);
        return mvc::Text(msg::kMataKuliahCreated);
    });
}

mvc::Result MataKuliahController::Update(std::string kode, MataKuliah matkul) {
    if (!Valid(matkul)) return mvc::Text(msg::kValidationFailed);
    // The record's code is written too, so one update can rename the course; its materials keep
    // the code they store.
    return WithDb(DbAnswers::Writes(msg::kUpdateFailed), [&](Handle& db) {
        db.Exec("UPDATE mata_kuliah SET kode_MK=?, nama=?, SKS=?, deskripsi=? WHERE kode_MK=?", matkul.Kode,
                matkul.Nama, matkul.SKS, matkul.Deskripsi, kode);
        return mvc::Text(msg::kMatkulUpdated);
    });
}

mvc::Result MataKuliahController::Delete(std::string kode) {
    return WithDb(DbAnswers::Writes(msg::kDeleteFailed), [&](Handle& db) {
        // A code that matches no row deletes nothing and still gets the deleted text.
        db.Exec("DELETE FROM mata_kuliah WHERE Kode_MK=?", kode);
        return mvc::Text(msg::kMatkulDeleted);
    });
}

}  // namespace app
