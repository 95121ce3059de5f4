#include "mvc/fs/read_file.hpp"

#include <fstream>

namespace mvc::fs {

std::optional<std::string> ReadFile(const std::filesystem::path& path, ReadError* error) {
    const auto fail = [error](ReadError reason) -> std::optional<std::string> {
        if (error != nullptr) *error = reason;
        return std::nullopt;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(ReadError::kCannotOpen);
    // istream::read turns a failed read into badbit on `in`; inserting rdbuf() into another
    // stream would hide it, and an istreambuf_iterator would let the library's exception escape.
    std::string bytes;
    char chunk[8192];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return fail(ReadError::kReadFailed);
    return bytes;
}

}  // namespace mvc::fs
