/*
 * Reads the runMode text in one of three ways: empty keeps the defaults, and text that is not a
 * JSON object is the section name as written. A JSON object fills the section, both flags and the
 * package map from its members, and skips any member of the wrong type.
 */
#include "mvc/config/run_mode.hpp"

#include <nlohmann/json.hpp>

namespace mvc::config {
namespace {

bool FlagMember(const nlohmann::json& object, const char* name) {
    auto found = object.find(name);
    // Only a JSON true sets a flag; the string "true" or the number 1 leaves it false.
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace

RunMode RunMode::Parse(std::string_view option) {
    RunMode mode;
    if (option.empty()) return mode;
    // Without exceptions, invalid JSON yields a discarded value that is not an object, so "prod"
    // or "[1]" becomes the section name.
    auto parsed = nlohmann::json::parse(option, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) {
        mode.section = std::string(option);
        return mode;
    }
    if (auto name = parsed.find("mode"); name != parsed.end() && name->is_string() &&
                                         !name->get<std::string>().empty()) {
        mode.section = name->get<std::string>();
    }
    mode.test_mode = FlagMember(parsed, "testModeFlag");
    mode.report_log_destinations = FlagMember(parsed, "specialUseFlag");
    if (auto map = parsed.find("packagePathMap"); map != parsed.end() && map->is_object()) {
        for (const auto& [import_path, dir] : map->items()) {
            if (dir.is_string()) mode.package_paths[import_path] = dir.get<std::string>();
        }
    }
    return mode;
}

}  // namespace mvc::config
