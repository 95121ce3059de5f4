#pragma once

#include "mvc/action/action_table.hpp"

namespace app {

/// The administration page.
class AdminController : public mvc::Controller {
public:
    mvc::Result Index();
};

}  // namespace app
