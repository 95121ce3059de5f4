#pragma once

#include <span>

#include "mvc/pipeline/stage.hpp"

namespace app {

/// The request pipeline, in order. With `watch` the file-watch stage comes first.
std::span<const mvc::Stage* const> Pipeline(bool watch);

}  // namespace app
