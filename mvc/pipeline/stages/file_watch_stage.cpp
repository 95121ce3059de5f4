#include "mvc/app_state.hpp"
#include "mvc/context/context.hpp"
#include "mvc/pipeline/stages.hpp"

namespace mvc {

void FileWatchStage::Run(Context& cx, Chain rest) const {
    if (cx.app.templates) {
        // The store keeps its change flag set after a failed reload, so the next request retries.
        if (auto error = cx.app.templates->ReloadIfChanged()) {
            cx.result = Error(500, "Server Error", *error);
            return;
        }
    }
    rest(cx);
}

}  // namespace mvc
