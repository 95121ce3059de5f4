#include "app/controllers/admin_session.hpp"

#include <string>

#include "mvc/app_state.hpp"

namespace app {
namespace {

constexpr std::string_view kAdminKey = "admin";

}  // namespace

bool AdminSessionController::SignedIn() const {
    const auto found = Cx().session.find(kAdminKey);
    return found != Cx().session.end() && !found->second.empty();
}

void AdminSessionController::SignIn(std::string_view username) const {
    // A name of its own even for an administrator row without one, so the session opens.
    Cx().session.insert_or_assign(std::string(kAdminKey), username.empty() ? std::string("admin") : std::string(username));
}

void AdminSessionController::SignOut() const { Cx().session.clear(); }

mvc::Result AdminSessionController::ToPage(std::string_view controller, std::string_view action) const {
    return mvc::RedirectResult{Cx().app.routes.PathOf(controller, action).value_or("/"), 303};
}

}  // namespace app
