/*
 * Negotiates and applies gzip or deflate compression for responses. ChooseCoding turns
 * Accept-Encoding into a Coding, IsCompressible filters by media type, and Compress drives zlib.
 * CompressResponse ties these together on a finished response and adjusts the headers that depend
 * on the body.
 */
#include "mvc/http/compression.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include <zlib.h>

#include "mvc/http/message.hpp"
#include "mvc/text/ascii.hpp"

namespace mvc::http {
namespace {

constexpr std::array<std::string_view, 11> kCompressibleTypes{
    "text/plain",       "text/csv",           "text/html",           "text/xml",
    "text/css",         "application/json",   "application/xml",     "application/xhtml+xml",
    "application/rss+xml", "application/javascript", "application/x-javascript",
};

// zlib's window size; +16 asks for the gzip wrapper instead of the zlib one.
constexpr int kZlibWindowBits = 15;
// Adding 16 makes zlib write a gzip header and trailer; kZlibWindowBits alone gives the zlib
// wrapper sent as "deflate".
constexpr int kGzipWindowBits = 15 + 16;

std::optional<double> ParseQuality(std::string_view text) {
    // std::from_chars rejects a leading '+', so it is stripped first: "+0.5" parses as 0.5.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double quality = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), quality);
    // The whole text must be the number, so "0.5x" or "" yields nullopt and the entry is skipped.
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return quality;
}

// Applies one named coding to the selection; "*" is handled by the caller.
void Select(std::string_view name, Coding& chosen) {
    if (ascii::EqualsIgnoreCase(name, "gzip")) {
        chosen = Coding::kGzip;
    } else if (ascii::EqualsIgnoreCase(name, "deflate") && chosen != Coding::kGzip) {
        chosen = Coding::kDeflate;
    }
}

}  // namespace

std::string_view CodingName(Coding coding) {
    switch (coding) {
        case Coding::kGzip: return "gzip";
        case Coding::kDeflate: return "deflate";
        case Coding::kNone: break;
    }
    return {};
}

Coding ChooseCoding(std::string_view accept_encoding) {
    Coding chosen = Coding::kNone;
    double chosen_quality = 0;
    while (!accept_encoding.empty()) {
        const auto comma = accept_encoding.find(',');
        const std::string_view entry = ascii::TrimBlanks(accept_encoding.substr(0, comma));
        accept_encoding =
            comma == std::string_view::npos ? std::string_view{} : accept_encoding.substr(comma + 1);

        const auto semicolon = entry.find(';');
        const std::string_view name = ascii::TrimBlanks(entry.substr(0, semicolon));
        if (semicolon == std::string_view::npos) {
            if (name == "*") return Coding::kGzip;
            const Coding before = chosen;
            Select(name, chosen);
            // An entry without q counts as quality 1. Example: "deflate, gzip;q=0.5" picks deflate
            // at 1, then skips gzip because 0.5 < 1, giving kDeflate.
            if (chosen != before) chosen_quality = 1;
            continue;
        }
        const std::string_view parameter = ascii::TrimBlanks(entry.substr(semicolon + 1));
        if (parameter.substr(0, 2) != "q=") continue;
        const auto quality = ParseQuality(parameter.substr(2));
        // q=0 means not acceptable, so it never selects. An equal quality may replace the choice:
        // "deflate;q=0.5, gzip;q=0.5" ends as gzip.
        if (!quality || *quality <= 0 || *quality < chosen_quality) continue;
        const Coding before = chosen;
        if (name == "*") {
            chosen = Coding::kGzip;
            chosen_quality = *quality;
            continue;
        }
        Select(name, chosen);
        if (chosen != before) chosen_quality = *quality;
    }
    return chosen;
}

bool IsCompressible(std::string_view content_type) {
    // Parameters are cut off before comparing, so "text/html; charset=utf-8" matches text/html.
    const std::string_view media_type = ascii::TrimBlanks(content_type.substr(0, content_type.find(';')));
    return std::any_of(kCompressibleTypes.begin(), kCompressibleTypes.end(),
                       [&](std::string_view type) { return ascii::EqualsIgnoreCase(type, media_type); });
}

std::optional<std::string> Compress(Coding coding, std::string_view body) {
    if (coding == Coding::kNone) return std::string(body);
    z_stream stream{};
    const int window_bits = coding == Coding::kGzip ? kGzipWindowBits : kZlibWindowBits;
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return std::nullopt;
    }
    std::string out;
    std::array<char, 16384> buffer{};
    auto* next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    std::size_t remaining = body.size();
    int status = Z_OK;
    do {
        // avail_in is a uInt, so a body larger than its maximum is fed in several chunks.
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(remaining, std::numeric_limits<uInt>::max()));
        stream.next_in = next_in;
        stream.avail_in = chunk;
        // Only the last chunk gets Z_FINISH, so the stream is not ended early. An empty body is
        // one zero-length chunk with Z_FINISH, which still gives a complete stream.
        const int flush = chunk == remaining ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = static_cast<uInt>(buffer.size());
            status = deflate(&stream, flush);
            if (status == Z_STREAM_ERROR) break;
            out.append(buffer.data(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
        next_in += chunk;
        remaining -= chunk;
    } while (remaining > 0 && status != Z_STREAM_ERROR);
    deflateEnd(&stream);
    // Only Z_STREAM_END shows that the whole body was compressed and the trailer written.
    if (status != Z_STREAM_END) return std::nullopt;
    return out;
}

void CompressResponse(Response& response, Coding coding) {
    if (coding == Coding::kNone || response.status == 204 || response.status == 304) return;
    if (!IsCompressible(response.headers.Value("Content-Type"))) return;
    if (response.headers.Has("Content-Encoding")) return;
    auto compressed = Compress(coding, response.body);
    if (!compressed) return;
    response.body = std::move(*compressed);
    response.headers.Set("Content-Encoding", std::string(CodingName(coding)));
    // The stored length would describe the uncompressed body.
    response.headers.Remove("Content-Length");
    // Add rather than Set keeps any Vary values already present, so caches key the response on
    // Accept-Encoding as well.
    response.headers.Add("Vary", "Accept-Encoding");
}

}  // namespace mvc::http
