/*
 * Looks up controllers and actions by name, ignoring case, and builds placeholder actions that
 * throw when called.
 */
#include "mvc/action/action_table.hpp"

#include "mvc/text/ascii.hpp"

namespace mvc {

// A linear scan in registration order, so when two names differ only in case, the first one
// registered wins.
const ActionDesc* ControllerDesc::Find(std::string_view action) const {
    for (const auto& desc : actions) {
        if (ascii::EqualsIgnoreCase(desc.name, action)) return &desc;
    }
    return nullptr;
}

const ControllerDesc* ActionTable::FindController(std::string_view name) const {
    for (const auto& controller : controllers_) {
        if (ascii::EqualsIgnoreCase(controller.name, name)) return &controller;
    }
    return nullptr;
}

// Returns nullptr if either the controller or the action is absent.
const ActionDesc* ActionTable::Find(std::string_view controller, std::string_view action) const {
    const auto* found = FindController(controller);
    return found ? found->Find(action) : nullptr;
}

ActionDesc Unbuilt(std::string controller, std::string name, std::vector<ArgSpec> args) {
    ActionDesc desc;
    // Copied rather than moved, because the capture below still reads name.
    desc.name = name;
    desc.args = std::move(args);
    // The joined "controller.action" text is made once and kept in the closure. Each call throws
    // NotBuiltError, and blocking keeps its default of true.
    desc.invoke = [full = controller + "." + name](Context&) -> Result {
        throw NotBuiltError("Action " + full + " is not built yet");
    };
    return desc;
}

}  // namespace mvc
