/*
 * Applies the compression choice recorded in the context to the written response.
 */
#include "mvc/pipeline/apply_compression.hpp"

#include "mvc/context/context.hpp"
#include "mvc/http/compression.hpp"

namespace mvc {

void ApplyCompression(Context& cx) { http::CompressResponse(cx.response, cx.compress); }

}  // namespace mvc
