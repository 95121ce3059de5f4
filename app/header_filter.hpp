#pragma once

#include "mvc/pipeline/stage.hpp"

namespace app {

/// Adds the four security headers to every routed response, then goes on.
class HeaderFilter final : public mvc::Stage {
public:
    void Run(mvc::Context& cx, mvc::Chain rest) const override;
};

}  // namespace app
