/*
 * Renders the landing page with no data and no sign-in check.
 */
#include "app/controllers/app.hpp"

namespace app {

mvc::Result AppController::Index() { return Render(); }

}  // namespace app
