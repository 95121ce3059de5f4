#pragma once

namespace mvc {

struct Context;

/// Applies the compression stage's choice (cx.compress) to cx.response, as
/// http::CompressResponse does. The request handler calls it after WriteResult.
void ApplyCompression(Context& cx);

}  // namespace mvc
