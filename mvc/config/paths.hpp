#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace mvc::config {

/// The deployment's directory tree, found from the `srcPath` and `importPath` options.
struct Paths {
    std::filesystem::path source_root;  ///< srcPath, cleaned; "." when empty
    std::filesystem::path base;         ///< source root + import path
    std::filesystem::path app;          ///< base + "app"
    std::filesystem::path views;        ///< app + "views"
    std::filesystem::path conf;         ///< base + "conf": app.conf and routes
    std::filesystem::path messages;     ///< base + "messages"
    std::filesystem::path framework;    ///< source root + "framework": conf/, templates/

    /// Resolves the tree. When `src_path` is empty the current directory is the source root,
    /// unless `package_paths` maps the import path (or "framework") to a directory of its own.
    static Paths Resolve(std::string_view src_path, std::string_view import_path,
                         const std::map<std::string, std::string>& package_paths = {});

    /// Where the package with the given import path lives: below the source root, or where
    /// `package_paths` puts it.
    std::filesystem::path ModuleDir(std::string_view import_path) const;

    std::map<std::string, std::string> package_paths;  ///< used only when srcPath is empty
};

/// Removes redundant separators and "." / ".." elements, like a path cleaner; "" becomes ".".
std::filesystem::path CleanPath(std::string_view path);

}  // namespace mvc::config
