/*
 * Keeps a map from file extension to content type, loaded from a configuration file's default
 * section. Load fills it through Set, and Set and ForExtension both normalise keys the same way,
 * so a lookup ignores the letter case and one leading dot.
 */
#include "mvc/results/mime_types.hpp"

#include <exception>
#include <optional>

#include "mvc/config/conf_file.hpp"
#include "mvc/config/settings.hpp"
#include "mvc/text/ascii.hpp"

namespace mvc {
namespace {

// Extensions are stored and looked up in lower case, without a leading dot.
std::string ExtensionKey(std::string_view extension) {
    // Only one leading dot is removed, so ".json" and "json" map to the same key.
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    return ascii::ToLower(extension);
}

}  // namespace

MimeTypes MimeTypes::Load(const std::filesystem::path& file) {
    std::optional<config::ConfFile> conf;
    try {
        conf = config::ConfFile::Load(file);
    } catch (const std::exception& e) {
        throw config::StartupError(std::string("Failed to load mime type config: ") + e.what());
    }
    MimeTypes types;
    // When ConfFile::Load returns no file, the table stays empty.
    if (!conf) return types;
    for (const auto& extension : conf->Keys(config::ConfFile::kDefaultSection)) {
        // Raw is dereferenced without a check, because the key comes from that same section's own
        // Keys list.
        types.Set(extension, *conf->Raw(config::ConfFile::kDefaultSection, extension));
    }
    return types;
}

std::string_view MimeTypes::ForExtension(std::string_view extension) const {
    const auto found = types_.find(ExtensionKey(extension));
    // The view points into the map's stored string and stays valid only until that entry is
    // replaced.
    return found == types_.end() ? std::string_view{} : std::string_view(found->second);
}

void MimeTypes::Set(std::string extension, std::string type) {
    types_.insert_or_assign(ExtensionKey(extension), std::move(type));
}

}  // namespace mvc
