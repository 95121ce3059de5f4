/*
 * Renders the administration page for the signed-in administrator, else redirects to login.
 */
#include "app/controllers/admin.hpp"

namespace app {

mvc::Result AdminController::Index() {
    if (!SignedIn()) return ToLoginPage();
    return Render();
}

}  // namespace app
