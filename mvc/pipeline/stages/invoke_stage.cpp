#include "mvc/action/action_table.hpp"
#include "mvc/context/context.hpp"
#include "mvc/pipeline/stages.hpp"

namespace mvc {

// Faults of the action are left to the fault-recovery stage.
void InvokeStage::Run(Context& cx, Chain rest) const {
    if (cx.route.action) cx.result = cx.route.action->invoke(cx);
    rest(cx);
}

}  // namespace mvc
