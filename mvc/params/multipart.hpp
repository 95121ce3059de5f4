#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mvc/params/params.hpp"

namespace mvc {

/// The most parts one multipart body may hold; a body with more counts as malformed, so that a
/// small body cannot make the server create thousands of temporary files.
inline constexpr std::size_t kMultipartMaxParts = 1000;

/// The boundary parameter of a "multipart/..." Content-Type header value, quoted (with backslash
/// escapes) or not; the parameter name is matched without regard to case. Nullopt when the
/// header has no boundary parameter, when its parameters are malformed, or when the boundary is
/// empty or longer than 70 characters. The media type itself is not checked.
std::optional<std::string> MultipartBoundary(std::string_view content_type_header);

/// Parses a multipart/form-data body delimited by "--" + `boundary` lines (CRLF line ends; a
/// preamble before the first delimiter and an epilogue after the closing one are ignored).
/// Every part needs a "Content-Disposition: form-data" header with a "name" parameter (quoted
/// with backslash escapes, or a bare token). A part without a "filename" parameter is a value
/// and is appended to `form[name]`. A part with one (even an empty one) is an uploaded file,
/// appended to `files[name]` with its file name and Content-Type ("text/plain" when absent). A
/// file's bytes stay in `content` while the file bytes held in memory so far, its own included,
/// stay within `memory_limit_bytes`; otherwise they go to a fresh temporary file in the system's
/// temporary directory (its path in `temporary_path`, `content` left empty) which the caller
/// removes with RemoveTemporaryFiles.
///
/// Replaces the contents of `form` and `files`. Returns false, with both left empty and no
/// temporary file left behind, for a malformed body (no opening or closing delimiter, a part
/// without its header section, Content-Disposition or name, more than kMultipartMaxParts parts)
/// or when a temporary file cannot be written (TMPDIR, else /tmp, is not a writable directory).
/// An empty boundary, or one longer than 70 characters, is refused too. Never throws; reads only within `body`; the work is linear
/// in the size of the body.
bool ParseMultipart(std::string_view body, std::string_view boundary, std::size_t memory_limit_bytes,
                    ValueMap& form, std::map<std::string, std::vector<UploadedFile>, std::less<>>& files);

/// Removes the temporary files that ParseMultipart wrote for `files`; errors are ignored.
void RemoveTemporaryFiles(const std::map<std::string, std::vector<UploadedFile>, std::less<>>& files) noexcept;

}  // namespace mvc
