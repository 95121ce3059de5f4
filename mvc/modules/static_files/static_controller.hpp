#pragma once

#include <string>

#include "mvc/action/action_table.hpp"

namespace mvc::modules {

/// Serves the files below a directory that a route names. Every action answers a file result,
/// 404 "File not found" for a path that leaves the directory (after normalising, and after
/// following symbolic links) or names no regular file, and, for a directory, 403 "Directory
/// listing not allowed" (Serve, ServeModule) or a listing (ServeDir, ServeModuleDir).
/// No route of the service needs it; it is reachable only where the deployment's routes name it.
class StaticController : public Controller {
public:
    /// `prefix`: the directory, relative to the base directory unless absolute. `filepath`: the
    /// file's path below it, with "/" separators; an absolute `filepath` answers 404.
    Result Serve(std::string prefix, std::string filepath);

    /// As Serve, but a directory is listed with the template "static/folder-view.html". A request
    /// path without a trailing "/" is first redirected (302) to the same path with "/", query kept.
    /// The template receives "dirPath" (the request path), "hasParent" (the directory lies below
    /// `prefix`) and "entries": objects {name, href, isDir, size} sorted by name, with `href`
    /// relative to the listing and ending in "/" for a directory, and `size` in bytes ("" for a
    /// directory).
    Result ServeDir(std::string prefix, std::string filepath);

    /// As Serve, with `prefix` taken relative to the directory of the enabled module `moduleName`
    /// (also when it begins with "/"). An unknown module answers 404 "File not found".
    Result ServeModule(std::string moduleName, std::string prefix, std::string filepath);

    /// As ServeDir, with `prefix` taken as ServeModule takes it.
    Result ServeModuleDir(std::string moduleName, std::string prefix, std::string filepath);
};

/// The controller "Static" with its four actions and their argument names.
ControllerDesc DescribeStatic();

}  // namespace mvc::modules
