/*
 * Starts the server: parses the command-line options, loads the environment from them, runs the
 * application and ends the process with its status. Start-up errors are logged at a level set by
 * their severity, flushed, and turned into exit status 1.
 */
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "mvc/config/options.hpp"
#include "mvc/config/settings.hpp"
#include "mvc/log/log.hpp"
#include "mvc/startup/environment.hpp"

int main(int argc, char** argv) {
    mvc::log::ConfigureBootstrap();
    // argc can be 0; then a fixed name serves as the program name and no arguments are taken.
    mvc::config::OptionParser options(argc > 0 ? argv[0] : "quiz-server");
    auto& run_mode = options.String("runMode", "", "Run mode.");
    auto& port = options.Int("port", 0, "By default, read from app.conf");
    auto& import_path = options.String("importPath", "",
                                       "Import path of the application: its base directory under the source root.");
    auto& src_path = options.String("srcPath", "", "Path to the source root.");
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // When Parse yields a status, the process ends with it before any environment is loaded.
    if (auto status = options.Parse(args, std::cout, std::cerr)) return *status;

    try {
        const auto env = mvc::startup::Environment::Load(run_mode, import_path, src_path);
        const int status = app::Run(env, port);
        // Flushed by hand because quick_exit below ends the process without the stream flushing a
        // normal exit would do.
        mvc::log::Flush();
        std::cout.flush();
        std::fflush(nullptr);
        // Requests that outlived the stop deadline may still be running on worker threads: end
        // without running static destructors under them.
        std::quick_exit(status);
    } catch (const mvc::config::StartupError& e) {
        if (e.severity == mvc::config::StartupError::Severity::kError) {
            mvc::log::Framework().error("{}", e.what());
        } else {
            mvc::log::Framework().critical("{}", e.what());
        }
        mvc::log::Flush();
        return 1;
    } catch (const std::exception& e) {
        mvc::log::Framework().critical("Start-up failed: {}", e.what());
        mvc::log::Flush();
        return 1;
    }
}
