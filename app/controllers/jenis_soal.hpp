#pragma once

#include "app/controllers/db_controller.hpp"

namespace app {

/// The question types the game knows; maintained in the database directly, read-only here.
class JenisSoalController : public DbController {
public:
    mvc::Result Index();
};

}  // namespace app
