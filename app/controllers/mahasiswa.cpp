/*
 * Serves the student records: the signed-in administrator's HTML list, JSON lists by e-mail
 * address, single-value lookups of the administrator flag, ID, power-ups and coins, and inserts,
 * field updates and deletes. Every database action runs inside WithDb, which opens the handle and
 * maps failures to answer texts. Lookup is the shared body of the four single-value reads. Only
 * Show checks the administrator's session.
 */
#include "app/controllers/mahasiswa.hpp"

#include "mvc/view/view_of.hpp"

namespace app {

using models::Mahasiswa;

// Reads only the first column of the first row. When no student has the address, the JSON answer
// is `absent`, e.g. -1 for GetID or false for GetAdmin. Every kind of failure answers
// kQueryFailed.
template <class T>
mvc::Result MahasiswaController::Lookup(std::string_view sql, const std::string& email, T absent) const {
    return WithDb(DbAnswers::All(msg::kQueryFailed), [&](Handle& db) {
        const auto row = db.QueryRow<T>(sql, email);
        return mvc::JsonOf(row ? std::get<0>(*row) : absent);
    });
}

mvc::Result MahasiswaController::Show() {
    if (!SignedIn()) return ToLoginPage();
    return WithDb(DbAnswers::Reads(), [&](Handle& db) {
        // Sorted by e-mail for the page, while Index sorts by id.
        auto rows = db.Query("SELECT * FROM mahasiswa ORDER BY email");
        View()["Mahasiswa"] = mvc::ViewOf(ReadAll<Mahasiswa>(rows));
        return Render();
    });
}

mvc::Result MahasiswaController::Index(std::string email) {
    return WithDb(DbAnswers::Reads(), [&](Handle& db) {
        // An empty email lists every student; otherwise only those with that address, both ordered
        // by id.
        auto rows = email.empty() ? db.Query("SELECT * FROM mahasiswa ORDER BY id")
                                  : db.Query("SELECT * FROM mahasiswa WHERE email=? ORDER BY id", email);
        return mvc::JsonOf(ReadAll<Mahasiswa>(rows));
    });
}

mvc::Result MahasiswaController::GetAdmin(std::string email) {
    return Lookup<bool>("SELECT IsAdmin FROM mahasiswa WHERE email=? LIMIT 1", email, false);
}

mvc::Result MahasiswaController::GetID(std::string email) {
    return Lookup<std::int64_t>("SELECT ID FROM mahasiswa WHERE email=? LIMIT 1", email, -1);
}

mvc::Result MahasiswaController::GetPowerups(std::string email) {
    return Lookup<std::int64_t>("SELECT Powerups FROM mahasiswa WHERE email=? LIMIT 1", email, -1);
}

mvc::Result MahasiswaController::GetCoin(std::string email) {
    return Lookup<std::int64_t>("SELECT Coin FROM mahasiswa WHERE email=? LIMIT 1", email, -1);
}

mvc::Result MahasiswaController::Create(Mahasiswa mahasiswa) {
    if (!Valid(mahasiswa)) return mvc::Text(msg::kValidationFailed);
    // A duplicate-key error answers kIdExists, other write failures kInsertFailed. No ID is
    // inserted.
    return WithDb(DbAnswers::Writes(msg::kInsertFailed, msg::kIdExists), [&](Handle& db) {
        db.Exec("INSERT INTO mahasiswa (nama, email, coin, powerups, isAdmin) VALUES (?, ?, ?, ?, ?)", mahasiswa.Nama,
                mahasiswa.Email, mahasiswa.Coin, mahasiswa.Powerups, mahasiswa.IsAdmin);
        return mvc::Text(msg::kMahasiswaCreated);
    });
}

// The field writers store the client's value whole: the server does no arithmetic on it.

mvc::Result MahasiswaController::ChangePowerups(std::string email, Mahasiswa mahasiswa) {
    // Only Powerups of the sent record is used; its other fields are ignored.
    return WithDb(DbAnswers::Writes(msg::kUpdateFailed), [&](Handle& db) {
        db.Exec("UPDATE mahasiswa SET powerups=? WHERE email=?", mahasiswa.Powerups, email);
        return mvc::Text(msg::kPowerupsChanged);
    });
}

mvc::Result MahasiswaController::ChangeCoin(std::string email, Mahasiswa mahasiswa) {
    return WithDb(DbAnswers::Writes(msg::kUpdateFailed), [&](Handle& db) {
        db.Exec("UPDATE mahasiswa SET coin=? WHERE email=?", mahasiswa.Coin, email);
        return mvc::Text(msg::kCoinChanged);
    });
}

// The student is chosen by the id argument, not by any ID in the sent record; only IsAdmin is
// taken from the record.
mvc::Result MahasiswaController::SetAsAdmin(std::int64_t id, Mahasiswa mahasiswa) {
    return WithDb(DbAnswers::Writes(msg::kUpdateFailed), [&](Handle& db) {
        db.Exec("UPDATE mahasiswa SET isAdmin=? WHERE id=?", mahasiswa.IsAdmin, id);
        return mvc::Text(msg::kAdminGranted);
    });
}

mvc::Result MahasiswaController::Delete(std::int64_t id) {
    return WithDb(DbAnswers::Writes(msg::kDeleteFailed), [&](Handle& db) {
        // The student's scores stay as they are.
        db.Exec("DELETE FROM mahasiswa WHERE ID=?", id);
        return mvc::Text(msg::kMahasiswaDeleted);
    });
}

}  // namespace app
