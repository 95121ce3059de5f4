#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "mvc/config/conf_file.hpp"
#include "mvc/config/paths.hpp"
#include "mvc/config/run_mode.hpp"
#include "mvc/config/settings.hpp"

namespace mvc::startup {

/// A module enabled by the configuration, with the directory it lives in.
struct EnabledModule {
    std::string name;
    std::string import_path;
    std::filesystem::path dir;
};

/// Everything start-up knows before the application registers itself: run mode, directories,
/// configuration, typed settings and enabled modules. Built once; read-only afterwards.
struct Environment {
    config::RunMode run_mode;
    config::Paths paths;
    config::Config config;
    config::Settings settings;
    std::vector<EnabledModule> modules;              ///< in the sorted order of their keys
    std::vector<std::filesystem::path> template_dirs;  ///< views, framework templates, module views

    /// Determines the run mode and the directories, reads and merges the two app.conf files
    /// (framework's, then the application's), checks the run-mode section, reads the settings,
    /// sets up logging and enables the modules. Throws config::StartupError with the message to log.
    static Environment Load(std::string_view run_mode_option, std::string_view import_path,
                            std::string_view src_path);

    /// The enabled module of that name, or nullptr.
    const EnabledModule* Module(std::string_view name) const;
};

/// The framework's version, shown in the initialisation line.
inline constexpr std::string_view kFrameworkVersion = "1.0.0";

}  // namespace mvc::startup
