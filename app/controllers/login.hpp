#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/controllers/admin_session.hpp"
#include "models/login.hpp"

namespace app {

/// The administrator's login page, the login check, logout and the password change.
class LoginController : public AdminSessionController {
public:
    mvc::Result Show();
    mvc::Result NewPassword(models::Login admin);
    mvc::Result Check(std::string username, std::string password);
    mvc::Result Logout();

private:
    /// The administrator row (the first one), or nullopt when `admin` holds none.
    static std::optional<models::Login> ReadAdmin(Handle& db);
    /// The login page with the stored user name (never the password) and `message`, if any.
    mvc::Result LoginPage(const std::optional<models::Login>& admin, std::string_view message = {}) const;
};

}  // namespace app
