#pragma once

#include <map>
#include <string>

namespace mvc {

struct ActionDesc;
struct ControllerDesc;

namespace routing {
struct Route;
}

/// The route a request matched, with the values it contributes.
struct RouteMatch {
    const routing::Route* route = nullptr;
    const ControllerDesc* controller = nullptr;
    const ActionDesc* action = nullptr;
    std::map<std::string, std::string, std::less<>> path_values;
    std::map<std::string, std::string, std::less<>> fixed_values;  ///< by the action's argument names
};

}  // namespace mvc
