#pragma once

#include <string_view>

#include "app/controllers/db_controller.hpp"

namespace app {

/// Base of the controllers whose pages belong to the administrator: the administrator's name
/// in the signed session opens them, and the pages are found by their routes.
class AdminSessionController : public DbController {
protected:
    /// Whether the request carries the administrator's session.
    bool SignedIn() const;
    /// Stores the administrator's name in the session.
    void SignIn(std::string_view username) const;
    /// Clears the whole session.
    void SignOut() const;

    /// A redirect (303) to the page of controller.action, at the path its route gives it ("/"
    /// when no route leads there without path values).
    mvc::Result ToPage(std::string_view controller, std::string_view action) const;
    mvc::Result ToLoginPage() const { return ToPage("Login", "Show"); }
    mvc::Result ToAdminPage() const { return ToPage("Admin", "Index"); }
};

}  // namespace app
