/*
 * Serves files and directory listings below a root chosen from a route's prefix, taken from either
 * the base directory or a module's directory. Each public action picks a root with BaseRoot or
 * ModuleRoot, and ServeFrom hands it to ServeBelow. ServeBelow confines the requested path with
 * Confine, then answers a file, 404, 403, a redirect that adds a trailing slash, or the folder
 * template filled by ListEntries. Path checks compare whole elements, both lexically and after
 * symbolic links are resolved.
 */
#include "mvc/modules/static_files/static_controller.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "mvc/app_state.hpp"
#include "mvc/startup/environment.hpp"

namespace mvc::modules {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileNotFound = "File not found";
constexpr std::string_view kListingNotAllowed = "Directory listing not allowed";
constexpr std::string_view kFolderTemplate = "static/folder-view.html";

enum class OnDirectory { kForbid, kList };

// A trailing "/" gives an empty last element; it says nothing about where a path lies.
std::vector<fs::path> Elements(const fs::path& path) {
    std::vector<fs::path> elements;
    for (const auto& element : path) {
        // "/srv/www/" yields "/", "srv", "www" and an empty element, which is skipped, so it
        // compares equal to "/srv/www".
        if (!element.empty()) elements.push_back(element);
    }
    return elements;
}

// Compared element by element, so that "/srv/www-private" does not count as below "/srv/www".
bool IsWithin(const fs::path& outer, const fs::path& inner) {
    const auto outer_elements = Elements(outer);
    const auto inner_elements = Elements(inner);
    // An equal path counts as within, so the root itself can be served or listed.
    return inner_elements.size() >= outer_elements.size() &&
           std::equal(outer_elements.begin(), outer_elements.end(), inner_elements.begin());
}

// `root`/`filepath`, normalised, when it stays inside `root` both as written and with symbolic
// links resolved; nullopt otherwise. `root` is absolute.
std::optional<fs::path> Confine(const fs::path& root, std::string_view filepath) {
    // The system would stop reading the name at a NUL and open some other file.
    if (filepath.find('\0') != std::string_view::npos) return std::nullopt;
    const fs::path relative{std::string(filepath)};
    // A rooted filepath would replace `root` when the two are joined with "/", so it is refused
    // outright.
    if (relative.has_root_path()) return std::nullopt;
    const auto target = (root / relative).lexically_normal();
    // Catches ".." escapes after normalising: "a/../../etc" normalises to a path outside root.
    if (!IsWithin(root, target)) return std::nullopt;
    std::error_code error;
    // weakly_canonical resolves links along the part of the path that exists, so a link inside
    // root that points elsewhere fails the second check. A missing tail still passes here and is
    // answered 404 by the status check later.
    const auto real_root = fs::weakly_canonical(root, error);
    if (error) return std::nullopt;
    const auto real_target = fs::weakly_canonical(target, error);
    if (error || !IsWithin(real_root, real_target)) return std::nullopt;
    // The normalised but unresolved path is returned; it is what File and the listing receive.
    return target;
}

// Percent-encodes all but the unreserved characters, so that a name such as "a:b" cannot be
// read as a URL scheme and "#" or "?" cannot end the path.
std::string EncodePathSegment(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : name) {
        // The byte is cast to unsigned so that bytes above 127, such as UTF-8 bytes, give two
        // correct hex digits; a space becomes "%20".
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                                (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

// The directory's entries as view values, sorted by name; nullopt when it cannot be read.
std::optional<ViewValue::List> ListEntries(const fs::path& dir) {
    struct Entry {
        std::string name;
        bool is_dir = false;
        std::uintmax_t size = 0;
    };
    std::vector<Entry> entries;
    std::error_code error;
    // The error_code overloads turn a vanished or unreadable directory into nullopt, and so into a
    // 404, instead of an exception.
    fs::directory_iterator it(dir, error);
    if (error) return std::nullopt;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) return std::nullopt;
        std::error_code entry_error;
        // An entry whose type cannot be read counts as a file, and a size that cannot be read
        // stays 0.
        Entry entry{it->path().filename().string(), it->is_directory(entry_error), 0};
        if (!entry.is_dir) {
            const auto size = it->file_size(entry_error);
            if (!entry_error) entry.size = size;
        }
        entries.push_back(std::move(entry));
    }
    // Names compare byte by byte, so uppercase names sort before lowercase ones.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

    ViewValue::List list;
    for (const auto& entry : entries) {
        list.push_back(ViewValue::Object{
            {"name", entry.name},
            {"href", EncodePathSegment(entry.name) + (entry.is_dir ? "/" : "")},
            {"isDir", entry.is_dir},
            {"size", entry.is_dir ? ViewValue(std::string()) : ViewValue(static_cast<std::uint64_t>(entry.size))},
        });
    }
    return list;
}

// The path as sent, so that a redirect repeats the client's own encoding.
std::string RawRequestPath(const http::Request& request) {
    return request.raw_path.empty() ? request.path : request.raw_path;
}

// One leading "/" only: "//host/" or "/\host/" in Location would send the client to another site.
std::string SameSiteLocation(std::string_view path, std::string_view query) {
    // "//host/x" becomes "/host/x", and a path made only of slashes becomes "/".
    const auto first = path.find_first_not_of("/\\");
    std::string location = "/";
    if (first != std::string_view::npos) location += path.substr(first);
    if (!query.empty()) {
        location += '?';
        location += query;
    }
    return location;
}

Result ServeBelow(Context& cx, const fs::path& dir, std::string_view filepath, OnDirectory on_directory) {
    std::error_code error;
    // The root is made absolute and normalised so that IsWithin can compare it element by element
    // with the normalised target.
    const auto root = fs::absolute(dir, error).lexically_normal();
    if (error) return NotFound(std::string(kFileNotFound));
    const auto target = Confine(root, filepath);
    if (!target) return NotFound(std::string(kFileNotFound));

    const auto status = fs::status(*target, error);
    if (error || !fs::exists(status)) return NotFound(std::string(kFileNotFound));
    // A regular file is served whichever action asked, before the directory rule applies.
    if (fs::is_regular_file(status)) return File(*target);
    if (!fs::is_directory(status)) return NotFound(std::string(kFileNotFound));
    if (on_directory == OnDirectory::kForbid) return Forbidden(std::string(kListingNotAllowed));

    const auto request_path = RawRequestPath(cx.request);
    // Without the trailing slash, the relative hrefs in the listing would resolve against the
    // parent directory.
    if (request_path.empty() || request_path.back() != '/') {
        // The query is carried over, and leading slashes are collapsed so that the redirect stays
        // on this site.
        return Redirect(SameSiteLocation(request_path + "/", cx.request.query));
    }
    auto entries = ListEntries(*target);
    if (!entries) return NotFound(std::string(kFileNotFound));
    cx.view["dirPath"] = cx.request.path;
    // True when the listed directory has more path elements than the root, that is, when it lies
    // below the prefix.
    cx.view["hasParent"] = Elements(*target).size() > Elements(root).size();
    cx.view["entries"] = std::move(*entries);
    return PageResult{std::string(kFolderTemplate)};
}

// Relative prefixes start at the base directory.
std::optional<fs::path> BaseRoot(const Context& cx, const std::string& prefix) {
    const fs::path path(prefix);
    if (path.is_absolute()) return path;
    return cx.app.env.paths.base / path;
}

std::optional<fs::path> ModuleRoot(const Context& cx, std::string_view module_name, const std::string& prefix) {
    const auto* module = cx.app.env.Module(module_name);
    if (!module) return std::nullopt;
    // relative_path drops a leading "/", so "/assets" is taken as "assets" under the module's
    // directory.
    return module->dir / fs::path(prefix).relative_path();
}

Result ServeFrom(Context& cx, const std::optional<fs::path>& root, std::string_view filepath,
                 OnDirectory on_directory) {
    // An unknown module arrives here as nullopt and answers the same 404 as a missing file.
    if (!root) return NotFound(std::string(kFileNotFound));
    return ServeBelow(cx, *root, filepath, on_directory);
}

}  // namespace

Result StaticController::Serve(std::string prefix, std::string filepath) {
    // Serve and ServeDir differ only in OnDirectory; the module actions differ from them only in
    // how the root is found.
    return ServeFrom(Cx(), BaseRoot(Cx(), prefix), filepath, OnDirectory::kForbid);
}

Result StaticController::ServeDir(std::string prefix, std::string filepath) {
    return ServeFrom(Cx(), BaseRoot(Cx(), prefix), filepath, OnDirectory::kList);
}

Result StaticController::ServeModule(std::string moduleName, std::string prefix, std::string filepath) {
    return ServeFrom(Cx(), ModuleRoot(Cx(), moduleName, prefix), filepath, OnDirectory::kForbid);
}

Result StaticController::ServeModuleDir(std::string moduleName, std::string prefix, std::string filepath) {
    return ServeFrom(Cx(), ModuleRoot(Cx(), moduleName, prefix), filepath, OnDirectory::kList);
}

ControllerDesc DescribeStatic() {
    return {"Static",
            {
                NonBlocking(Action("Serve", &StaticController::Serve, {"prefix", "filepath"})),
                NonBlocking(Action("ServeDir", &StaticController::ServeDir, {"prefix", "filepath"})),
                NonBlocking(Action("ServeModule", &StaticController::ServeModule, {"moduleName", "prefix", "filepath"})),
                NonBlocking(Action("ServeModuleDir", &StaticController::ServeModuleDir, {"moduleName", "prefix", "filepath"})),
            }};
}

}  // namespace mvc::modules
