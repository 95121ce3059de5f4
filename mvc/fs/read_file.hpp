#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mvc::fs {

/// Why ReadFile returned no content.
enum class ReadError {
    kCannotOpen,  ///< the file could not be opened (missing, no permission, ...)
    kReadFailed,  ///< it opened but a read failed, as reading a directory does
};

/// The whole content of the file at `path`, read as bytes (no line-ending conversion), or nullopt
/// when it cannot be opened or a read fails; `error`, when given, is then set to the reason and is
/// left untouched on success. The file's type is not checked: a caller that treats a missing file,
/// a directory or a non-regular file in its own way checks before calling.
std::optional<std::string> ReadFile(const std::filesystem::path& path, ReadError* error = nullptr);

}  // namespace mvc::fs
