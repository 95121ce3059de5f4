/*
 * Builds the start-up Environment in a fixed order. The run mode comes first because resolving the
 * paths needs its package paths, and the paths then locate both app.conf files. The merged
 * configuration is checked for the run mode's section before logging is configured from it, and
 * the typed settings then supply the module list that extends the template directories. Module is
 * a linear search by exact name over that list.
 */
#include "mvc/startup/environment.hpp"

#include "mvc/log/log.hpp"

namespace mvc::startup {
namespace {

config::ConfFile ReadConfiguration(const config::Paths& paths) {
    config::ConfFile merged;
    // The framework's conf directory is read before the application's. When Load yields nothing
    // for a directory, that file is simply skipped, so neither file is required.
    for (const auto& dir : {paths.framework / "conf", paths.conf}) {
        try {
            if (auto file = config::ConfFile::Load(dir / "app.conf")) merged.Merge(*file);
        } catch (const std::exception& e) {
            // Every exception from loading or merging leaves as a StartupError, so callers catch
            // only one type.
            throw config::StartupError(std::string("Failed to load app.conf: ") + e.what());
        }
    }
    return merged;
}

}  // namespace

Environment Environment::Load(std::string_view run_mode_option, std::string_view import_path,
                              std::string_view src_path) {
    Environment env;
    env.run_mode = config::RunMode::Parse(run_mode_option);
    env.paths = config::Paths::Resolve(src_path, import_path, env.run_mode.package_paths);
    env.config = config::Config(ReadConfiguration(env.paths), env.run_mode.section);
    if (!env.config.HasRunModeSection()) {
        throw config::StartupError("app.conf: Run mode not found: " + env.run_mode.section);
    }
    log::Configure(env.config, env.paths.base,
                   {.test_mode = env.run_mode.test_mode, .report_destinations = env.run_mode.report_log_destinations});
    env.settings = config::Settings::Read(env.config);

    // Module views come after these two directories, and the template store keeps the first file
    // of a name, so application views shadow module templates.
    env.template_dirs = {env.paths.views, env.paths.framework / "templates"};
    for (const auto& module : env.settings.modules) {
        auto dir = env.paths.ModuleDir(module.import_path);
        env.modules.push_back({module.name, module.import_path, dir});
        env.template_dirs.push_back(dir / "app" / "views");
    }
    log::Framework().info("Quiz web framework {} initialized (run mode {}, base directory {})", kFrameworkVersion,
                          env.settings.run_mode, env.paths.base.string());
    return env;
}

const EnabledModule* Environment::Module(std::string_view name) const {
    for (const auto& module : modules) {
        if (module.name == name) return &module;
    }
    return nullptr;
}

}  // namespace mvc::startup
