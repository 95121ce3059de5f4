#pragma once

#include "app/controllers/admin_session.hpp"

namespace app {

/// The administration page, for the signed-in administrator.
class AdminController : public AdminSessionController {
public:
    mvc::Result Index();
};

}  // namespace app
