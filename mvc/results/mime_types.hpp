#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace mvc {

/// Content types by file extension, from mime-types.conf ("json = application/json", one per line,
/// same format as app.conf, keys in its DEFAULT part).
class MimeTypes {
public:
    /// Reads the file; a missing file gives an empty table. Throws config::StartupError with
    /// "Failed to load mime type config: " and the parser's message when it does not parse.
    static MimeTypes Load(const std::filesystem::path& file);

    /// The type for an extension ("html"; a leading dot is ignored), compared without regard to
    /// case; "" when unknown.
    std::string_view ForExtension(std::string_view extension) const;

    /// Sets the type of an extension (with or without its dot, any case), replacing an earlier one.
    void Set(std::string extension, std::string type);

private:
    std::map<std::string, std::string, std::less<>> types_;
};

}  // namespace mvc
