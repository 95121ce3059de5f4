/*
 * Lists every question type as JSON, with the shared read-failure answers.
 */
#include "app/controllers/jenis_soal.hpp"

#include "models/jenis_soal.hpp"

namespace app {

mvc::Result JenisSoalController::Index() {
    return WithDb(DbAnswers::Reads(), [](Handle& db) {
        auto rows = db.Query("SELECT * FROM jenis_soal");
        return mvc::JsonOf(ReadAll<models::JenisSoal>(rows));
    });
}

}  // namespace app
