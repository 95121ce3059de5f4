#include "app/controllers/jenis_soal.hpp"

#include "models/jenis_soal.hpp"

namespace app {

mvc::Result JenisSoalController::Index() {
    return WithDb(DbAnswers::Reads(), [](mvc::db::Handle& db) {
        auto rows = db.Query("SELECT * FROM jenis_soal");
        return mvc::JsonOf(ReadAll<models::JenisSoal>(rows, [](auto& row, auto& jenis) { row.ReadScalars(jenis); }));
    });
}

}  // namespace app
