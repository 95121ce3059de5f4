#include <string>

#include "mvc/app_state.hpp"
#include "mvc/context/context.hpp"
#include "mvc/http/compression.hpp"
#include "mvc/pipeline/stages.hpp"
#include "mvc/startup/environment.hpp"

namespace mvc {

// The body is written only after the whole chain, so this stage records its choice and
// ApplyCompression, called by the request handler after writing, does the work.
void CompressionStage::Run(Context& cx, Chain rest) const {
    const bool enabled = cx.app.env.settings.results_compressed;
    if (enabled && cx.response.status != 204 && cx.response.status != 304) {
        std::string accepted;
        for (std::string_view value : cx.request.headers.All("Accept-Encoding")) {
            if (!accepted.empty()) accepted += ',';
            accepted += value;
        }
        cx.compress = http::ChooseCoding(accepted);
    }
    rest(cx);
}

}  // namespace mvc
