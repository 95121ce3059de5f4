/*
 * Works out the deployment's directories from the source root and import path. Resolve first
 * stores the package map, which it keeps only when no source root is given, and cleans the source
 * root. It then finds the base and framework directories through ModuleDir and builds app, views,
 * conf and messages below the base. ModuleDir strips slashes from the import path, then either
 * takes the mapped directory or joins the path to the source root.
 */
#include "mvc/config/paths.hpp"

namespace mvc::config {
namespace {

std::string TrimTrailingSlash(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

// An import path is always below the source root, even when written with a leading "/".
std::string RelativeImport(std::string_view import_path) {
    auto import = TrimTrailingSlash(import_path);
    import.erase(0, import.find_first_not_of('/'));
    return import;
}

}  // namespace

std::filesystem::path CleanPath(std::string_view path) {
    if (path.empty()) return ".";
    auto cleaned = std::filesystem::path(std::string(path)).lexically_normal();
    // lexically_normal keeps a trailing separator ("a/b/" stays "a/b/"), so it is trimmed here.
    auto text = TrimTrailingSlash(cleaned.generic_string());
    return text.empty() ? std::filesystem::path(".") : std::filesystem::path(text);
}

Paths Paths::Resolve(std::string_view src_path, std::string_view import_path,
                     const std::map<std::string, std::string>& package_paths) {
    Paths paths;
    // The map only steers a deployment that names no source root.
    if (src_path.empty()) paths.package_paths = package_paths;
    paths.source_root = CleanPath(src_path);
    paths.base = paths.ModuleDir(import_path);
    paths.app = paths.base / "app";
    paths.views = paths.app / "views";
    paths.conf = paths.base / "conf";
    paths.messages = paths.base / "messages";
    paths.framework = paths.ModuleDir("framework");
    return paths;
}

std::filesystem::path Paths::ModuleDir(std::string_view import_path) const {
    const auto import = RelativeImport(import_path);
    // The lookup uses the stripped path, so "/app/" and "app" find the same map entry.
    if (auto mapped = package_paths.find(import); mapped != package_paths.end()) return CleanPath(mapped->second);
    return CleanPath((source_root / import).generic_string());
}

}  // namespace mvc::config
