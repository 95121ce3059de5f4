/*
 * Decompresses a whole buffer in 4096-byte chunks. It returns nullopt if zlib cannot start or the
 * data does not reach a complete stream end, for example when truncated.
 */
#pragma once

#include <array>
#include <optional>
#include <string>

#include <zlib.h>

namespace testing_support {

/// Inflates gzip or zlib data (zlib tells them apart by their headers); nullopt when invalid.
inline std::optional<std::string> Inflate(const std::string& data) {
    z_stream stream{};
    // Window bits 15 plus 32 makes zlib detect a gzip or zlib header by itself.
    if (inflateInit2(&stream, 15 + 32) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    std::array<char, 4096> buffer{};
    int status = Z_OK;
    // Z_BUF_ERROR on input that runs out ends the loop without Z_STREAM_END, so the result is
    // nullopt.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = static_cast<uInt>(buffer.size());
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer.data(), buffer.size() - stream.avail_out);
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) return std::nullopt;
    return out;
}

}  // namespace testing_support
