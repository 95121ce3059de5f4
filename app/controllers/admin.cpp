#include "app/controllers/admin.hpp"

namespace app {

mvc::Result AdminController::Index() { return Render(); }

}  // namespace app
