#pragma once

#include <map>
#include <string>
#include <string_view>

namespace mvc::config {

/// The `runMode` option, read either as a section name or as a JSON object.
struct RunMode {
    std::string section = "DEFAULT";  ///< the configuration section to read
    bool test_mode = false;           ///< "testModeFlag": only errors and critical lines, on stderr
    bool report_log_destinations = false;  ///< "specialUseFlag"
    std::map<std::string, std::string> package_paths;  ///< "packagePathMap": import path -> directory

    /// Empty selects "DEFAULT"; a JSON object selects its member "mode" (empty or missing: "DEFAULT")
    /// and may carry the flags above; any other text is the section name unchanged.
    static RunMode Parse(std::string_view option);
};

}  // namespace mvc::config
