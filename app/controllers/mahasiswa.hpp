#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/controllers/admin_session.hpp"
#include "models/mahasiswa.hpp"

namespace app {

/// The students: registered, listed and looked up by e-mail address, their coins, power-ups and
/// administrator flag read and replaced, and deleted; and the administrator's list of them all.
class MahasiswaController : public AdminSessionController {
public:
    mvc::Result Show();
    mvc::Result Index(std::string email);
    mvc::Result GetAdmin(std::string email);
    mvc::Result GetID(std::string email);
    mvc::Result GetPowerups(std::string email);
    mvc::Result GetCoin(std::string email);
    mvc::Result Create(models::Mahasiswa mahasiswa);
    mvc::Result ChangePowerups(std::string email, models::Mahasiswa mahasiswa);
    mvc::Result ChangeCoin(std::string email, models::Mahasiswa mahasiswa);
    mvc::Result SetAsAdmin(std::int64_t id, models::Mahasiswa mahasiswa);
    mvc::Result Delete(std::int64_t id);

private:
    /// The single value that `sql` reads for `email` (its first row), or `absent` when no student
    /// has that address. Any failure answers "Query gagal".
    template <class T>
    mvc::Result Lookup(std::string_view sql, const std::string& email, T absent) const;
};

}  // namespace app
