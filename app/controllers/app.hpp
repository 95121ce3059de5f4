#pragma once

#include "mvc/action/action_table.hpp"

namespace app {

/// The landing page.
class AppController : public mvc::Controller {
public:
    mvc::Result Index();
};

}  // namespace app
