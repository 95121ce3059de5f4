#include "app/controllers/materi.hpp"

namespace app {
namespace {

using models::Materi;

// The four material columns, then the course's name into the nested course; its code, credits
// and description stay empty.
void ReadWithCourseName(mvc::db::ResultSet& row, Materi& materi) {
    row.Read(mvc::db::Columns<Materi>{materi}, materi.MataKuliah.Nama);
}

}  // namespace

mvc::Result MateriController::Index(std::string kodeMK) {
    return WithDb(DbAnswers::Reads(), [&](Handle& db) {
        // The inner join leaves out materials whose course is gone.
        auto rows = kodeMK.empty()
                        ? db.Query("SELECT materi.*, mata_kuliah.Nama FROM materi JOIN mata_kuliah ON materi.Kode_MK "
                                   "= mata_kuliah.Kode_MK")
                        : db.Query("SELECT materi.*, mata_kuliah.Nama FROM materi JOIN mata_kuliah ON materi.Kode_MK "
                                   "= mata_kuliah.Kode_MK WHERE mata_kuliah.Kode_MK=?",
                                   kodeMK);
        return mvc::JsonOf(ReadAll<Materi>(rows, ReadWithCourseName));
    });
}

mvc::Result MateriController::IndexById(std::int64_t id_materi) {
    return WithDb(DbAnswers::Reads(), [&](Handle& db) {
        auto rows = db.Query("SELECT materi.*, mata_kuliah.Nama FROM materi LEFT JOIN mata_kuliah ON materi.Kode_MK = "
                             "mata_kuliah.Kode_MK WHERE materi.ID=?",
                             id_materi);
        // A material whose course is gone comes with an empty course name.
        return mvc::JsonOf(ReadAll<Materi>(rows, [](ResultSet& row, Materi& materi) {
            row.Read(mvc::db::Columns<Materi>{materi}, mvc::db::OrZero<std::string>{materi.MataKuliah.Nama});
        }));
    });
}

mvc::Result MateriController::Create(Materi materi) {
    if (!Valid(materi)) return mvc::Text(msg::kValidationFailed);
    return WithDb(DbAnswers::Writes(msg::kInsertFailed, msg::kIdMateriExists), [&](Handle& db) {
        db.Exec("INSERT INTO materi (nama, deskripsi, kode_MK) VALUES (?, ?, ?)", materi.Nama, materi.Deskripsi,
                materi.Kode_MK);
        return mvc::Text(msg::kMateriCreated);
    });
}

mvc::Result MateriController::Update(std::int64_t id, Materi materi) {
    if (!Valid(materi)) return mvc::Text(msg::kValidationFailed);
    return WithDb(DbAnswers::Writes(msg::kUpdateFailed), [&](Handle& db) {
        db.Exec("UPDATE materi SET nama=?, deskripsi=?, kode_MK=? WHERE ID=?", materi.Nama, materi.Deskripsi,
                materi.Kode_MK, id);
        return mvc::Text(msg::kMateriUpdated);
    });
}

mvc::Result MateriController::Delete(std::int64_t id) {
    return WithDb(DbAnswers::Writes(msg::kDeleteFailed), [&](Handle& db) {
        // Questions, rooms and scores of the material stay as they are.
        db.Exec("DELETE FROM materi WHERE ID=?", id);
        return mvc::Text(msg::kMateriDeleted);
    });
}

}  // namespace app
