#include "mvc/pipeline/apply_compression.hpp"

#include "mvc/http/compression.hpp"
#include "mvc/pipeline/context.hpp"

namespace mvc {

void ApplyCompression(Context& cx) { http::CompressResponse(cx.response, cx.compress); }

}  // namespace mvc
