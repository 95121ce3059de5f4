#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mvc::http {

struct Response;

/// A content coding the server can produce.
enum class Coding { kNone, kGzip, kDeflate };

/// The coding's name in "Content-Encoding" ("gzip", "deflate"); "" for kNone.
std::string_view CodingName(Coding coding);

/// Chooses a coding from an "Accept-Encoding" value. Entries (separated by ",", each a coding
/// with an optional ";q=" quality) are taken in order. Without a quality: "*" selects gzip and
/// ends the scan, "gzip" selects gzip, "deflate" selects deflate unless gzip is selected. With a
/// quality above 0 and not below the current selection's: "*" or "gzip" selects gzip, "deflate"
/// selects deflate unless gzip is selected. An entry with another parameter or a malformed
/// quality is skipped. Coding names compare without regard to case. Nothing selected: kNone.
Coding ChooseCoding(std::string_view accept_encoding);

/// True when a body of this content type (the part before ";", without regard to case) is
/// worth compressing: text/plain, text/csv, text/html, text/xml, text/css, application/json,
/// application/xml, application/xhtml+xml, application/rss+xml, application/javascript,
/// application/x-javascript.
bool IsCompressible(std::string_view content_type);

/// `body` compressed as gzip (RFC 1952) or deflate (the zlib format, RFC 1950). kNone returns the
/// body unchanged; nullopt when the compressor fails.
std::optional<std::string> Compress(Coding coding, std::string_view body);

/// Compresses a written response in place with `coding` when that is not kNone, the status is
/// neither 204 nor 304, the content type is compressible and no "Content-Encoding" is set: the
/// body is replaced, "Content-Encoding" set, "Content-Length" removed and "Vary:
/// Accept-Encoding" added. Otherwise, or when the compressor fails, the response is unchanged.
void CompressResponse(Response& response, Coding coding);

}  // namespace mvc::http
