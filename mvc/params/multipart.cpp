/*
 * Parses multipart/form-data bodies into form values and uploaded files. Parse finds the first
 * delimiter, skipping any preamble, then walks from delimiter to delimiter and hands each part's
 * bytes to a Parser. The Parser splits off the header section, reads Content-Disposition through
 * ParseHeaders and ParseTypeAndParameters, and stores either a form value or an UploadedFile. It
 * carries one in-memory byte budget across all parts of a body. ParseMultipart wraps Parse, turns
 * allocation failures into a false result, and on any failure deletes written temporary files and
 * empties both maps. MultipartBoundary reuses the same parameter reader on the Content-Type
 * header.
 */
#include "mvc/params/multipart.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "mvc/text/ascii.hpp"

namespace mvc {
namespace {

using FileMap = std::map<std::string, std::vector<UploadedFile>, std::less<>>;
using Parameters = std::map<std::string, std::string, std::less<>>;

// Checked both by MultipartBoundary and again by Parse, so a boundary a caller supplies directly
// is bounded too.
constexpr std::size_t kMaxBoundaryLength = 70;
constexpr std::string_view kCrlf = "\r\n";

// Reads the "; name=value" list that follows a media or disposition type. Values are bare
// tokens or quoted strings with backslash escapes; names are stored in lower case. False when
// the list does not have that shape.
bool ParseParameters(std::string_view text, Parameters& out) {
    // The lambdas share this index, so the whole list is read in one forward pass, linear in its
    // length.
    std::size_t i = 0;
    const auto skip_blanks = [&] {
        while (i < text.size() && ascii::IsBlank(text[i])) ++i;
    };
    // A bare name or value ends at a blank, ';', '=' or '"'. So "; name=a b" reads the value "a",
    // then finds 'b' where ';' must follow, and fails.
    const auto ends_token = [&](char c) { return ascii::IsBlank(c) || c == ';' || c == '=' || c == '"'; };
    while (true) {
        skip_blanks();
        if (i == text.size()) return true;
        // Callers pass the text from its first ';' on, so a well-formed list always meets ';'
        // here.
        if (text[i] != ';') return false;
        ++i;
        skip_blanks();
        if (i == text.size()) return true;  // a trailing ";" is harmless
        std::string name;
        while (i < text.size() && !ends_token(text[i])) name += ascii::ToLower(text[i++]);
        skip_blanks();
        // Refuses a missing name ("; =x") and a name without '=' ("; name").
        if (name.empty() || i == text.size() || text[i] != '=') return false;
        ++i;
        skip_blanks();
        std::string value;
        if (i < text.size() && text[i] == '"') {
            ++i;
            bool closed = false;
            while (i < text.size()) {
                const char c = text[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash takes the next character literally: "a\"b" yields a"b. A backslash
                // at the very end has nothing to escape and fails.
                if (c == '\\') {
                    if (i == text.size()) return false;
                    value += text[i++];
                } else {
                    value += c;
                }
            }
            if (!closed) return false;
        } else {
            while (i < text.size() && !ends_token(text[i])) value += text[i++];
            // A bare value must not be empty ("name=;" fails), while a quoted "" is accepted as an
            // empty value.
            if (value.empty()) return false;
        }
        // A repeated parameter name keeps its last value.
        out[std::move(name)] = std::move(value);
    }
}

// The type before the first ";" (trimmed) and the parameters after it.
bool ParseTypeAndParameters(std::string_view text, std::string_view& type, Parameters& parameters) {
    // With no ';', substr(0, npos) is the whole text and the list is empty, which counts as
    // success.
    const auto semicolon = text.find(';');
    type = ascii::TrimBlanks(text.substr(0, semicolon));
    // The substring keeps the ';' itself, as ParseParameters requires.
    return semicolon == std::string_view::npos || ParseParameters(text.substr(semicolon), parameters);
}

// Only these two headers are kept; every other well-formed header is read and dropped, and a
// repeated one keeps its last value.
struct PartHeaders {
    std::optional<std::string> disposition;
    std::optional<std::string> content_type;
};

// Reads "Name: value" lines separated by CRLF; a line starting with a blank continues the
// previous one.
bool ParseHeaders(std::string_view block, PartHeaders& out) {
    std::vector<std::string> lines;
    while (!block.empty()) {
        // Without a further CRLF the rest of the block is the last line.
        const auto end = block.find(kCrlf);
        const auto line = block.substr(0, end);
        block = end == std::string_view::npos ? std::string_view{} : block.substr(end + kCrlf.size());
        // Example: "Content-Disposition: form-data;\r\n name=x" is folded into
        // "Content-Disposition: form-data; name=x".
        if (!line.empty() && ascii::IsBlank(line.front()) && !lines.empty()) {
            lines.back() += ' ';
            lines.back() += ascii::TrimBlanks(line);
        } else {
            lines.emplace_back(line);
        }
    }
    for (const std::string_view line : lines) {
        const auto colon = line.find(':');
        // Any line without ':' makes the whole part malformed.
        if (colon == std::string_view::npos) return false;
        const auto name = ascii::TrimBlanks(line.substr(0, colon));
        const auto value = std::string(ascii::TrimBlanks(line.substr(colon + 1)));
        if (ascii::EqualsIgnoreCase(name, "Content-Disposition")) {
            out.disposition = value;
        } else if (ascii::EqualsIgnoreCase(name, "Content-Type")) {
            out.content_type = value;
        }
    }
    return true;
}

// Writes `content` to a fresh file in the system's temporary directory; its path, or nullopt.
std::optional<std::filesystem::path> WriteTemporaryFile(std::string_view content) {
    std::error_code error;
    const auto directory = std::filesystem::temp_directory_path(error);
    if (error) return std::nullopt;
    // mkstemp fills in the six X's in place and opens the file exclusively, so it needs this
    // writable buffer.
    std::string name = (directory / "upload-XXXXXX").string();
    const int fd = mkstemp(name.data());
    if (fd < 0) return std::nullopt;
    bool ok = true;
    while (!content.empty()) {
        const auto written = write(fd, content.data(), content.size());
        if (written < 0) {
            // write may be interrupted or write only part of the buffer; both cases loop until
            // every byte is written.
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    // A failing close can mean the data did not reach the file, so it counts as a failed write.
    if (close(fd) != 0) ok = false;
    if (!ok) {
        // The partial file is removed, since no UploadedFile will carry its path.
        unlink(name.c_str());
        return std::nullopt;
    }
    return std::filesystem::path(name);
}

// Holds references to the caller's maps; memory_left_ shrinks as files are kept in memory.
class Parser {
public:
    Parser(std::size_t memory_limit_bytes, ValueMap& form, FileMap& files)
        : memory_left_(memory_limit_bytes), form_(form), files_(files) {}

    // One part: its header section, an empty line, then its content.
    bool Part(std::string_view part) {
        std::string_view header_block;
        std::string_view content;
        // A part that opens with CRLF has an empty header section; it then has no
        // Content-Disposition and is refused below.
        if (part.substr(0, kCrlf.size()) == kCrlf) {
            content = part.substr(kCrlf.size());
        } else {
            const auto end = part.find("\r\n\r\n");
            if (end == std::string_view::npos) return false;
            header_block = part.substr(0, end);
            // The 4 skips "\r\n\r\n". Content runs up to the delimiter, whose leading CRLF Parse
            // excludes, so no trailing line end remains.
            content = part.substr(end + 4);
        }
        PartHeaders headers;
        if (!ParseHeaders(header_block, headers) || !headers.disposition) return false;
        std::string_view type;
        Parameters parameters;
        if (!ParseTypeAndParameters(*headers.disposition, type, parameters) ||
            !ascii::EqualsIgnoreCase(type, "form-data")) {
            return false;
        }
        const auto name = parameters.find("name");
        if (name == parameters.end()) return false;
        const auto file_name = parameters.find("filename");
        if (file_name == parameters.end()) {
            // Values under one name are appended in body order.
            form_[name->second].emplace_back(content);
            return true;
        }
        UploadedFile file;
        file.file_name = file_name->second;
        file.content_type = headers.content_type.value_or("text/plain");
        // Budget example with a limit of 100: a 60-byte file stays in memory (40 left), a 50-byte
        // one goes to disk, and a later 30-byte one still fits (10 left). Form values do not count
        // against the budget.
        if (content.size() <= memory_left_) {
            memory_left_ -= content.size();
            file.content = content;
        } else {
            auto path = WriteTemporaryFile(content);
            if (!path) return false;
            file.temporary_path = std::move(*path);
        }
        // The file is recorded at once, so a later failing part still lets ParseMultipart find and
        // delete its temporary file.
        files_[name->second].push_back(std::move(file));
        return true;
    }

private:
    std::size_t memory_left_;
    ValueMap& form_;
    FileMap& files_;
};

bool Parse(std::string_view body, std::string_view boundary, std::size_t memory_limit_bytes, ValueMap& form,
           FileMap& files) {
    if (boundary.empty() || boundary.size() > kMaxBoundaryLength) return false;
    // The delimiter includes the CRLF before "--", so that line end belongs to the delimiter and
    // not to the preceding part's content.
    const std::string delimiter = "\r\n--" + std::string(boundary);
    // Without a leading CRLF the delimiter can match only at the very start of the body, where no
    // line end precedes it.
    const std::string_view dash_boundary = std::string_view(delimiter).substr(kCrlf.size());

    // The first delimiter opens the body, or ends a preamble.
    std::size_t at;
    // Example: boundary "xyz" and a body starting "--xyz\r\n" give at = 5.
    if (body.substr(0, dash_boundary.size()) == dash_boundary) {
        at = dash_boundary.size();
    } else {
        const auto found = body.find(delimiter);
        if (found == std::string_view::npos) return false;
        at = found + delimiter.size();
    }
    Parser parser(memory_limit_bytes, form, files);
    for (std::size_t parts = 0;; ++parts) {
        // After a delimiter: "--" closes the body (the epilogue is ignored); otherwise optional
        // blanks and a line end start the next part.
        if (body.substr(at, 2) == "--") return true;
        while (at < body.size() && ascii::IsBlank(body[at])) ++at;
        // Anything other than blanks between the boundary and its line end, as in "--xyzjunk", is
        // malformed.
        if (body.substr(at, kCrlf.size()) != kCrlf) return false;
        at += kCrlf.size();
        // Checked before the part is read, so at most kMultipartMaxParts parts are parsed and the
        // next one fails.
        if (parts == kMultipartMaxParts) return false;
        // Each search starts after the previous delimiter, which keeps the scan linear; a body
        // with no closing "--" eventually fails here.
        const auto end = body.find(delimiter, at);
        if (end == std::string_view::npos) return false;
        if (!parser.Part(body.substr(at, end - at))) return false;
        at = end + delimiter.size();
    }
}

}  // namespace

std::optional<std::string> MultipartBoundary(std::string_view content_type_header) {
    try {
        std::string_view type;
        Parameters parameters;
        if (!ParseTypeAndParameters(content_type_header, type, parameters)) return std::nullopt;
        const auto boundary = parameters.find("boundary");
        // A quoted "" passes ParseParameters, so an empty boundary is refused here.
        if (boundary == parameters.end() || boundary->second.empty() || boundary->second.size() > kMaxBoundaryLength) {
            return std::nullopt;
        }
        return boundary->second;
    } catch (...) {
        // Only allocation can fail here; a header we cannot hold has no usable boundary.
        return std::nullopt;
    }
}

bool ParseMultipart(std::string_view body, std::string_view boundary, std::size_t memory_limit_bytes,
                    ValueMap& form, FileMap& files) {
    // Cleared first so the result replaces, rather than extends, what the caller passed in.
    form.clear();
    files.clear();
    bool ok = false;
    try {
        ok = Parse(body, boundary, memory_limit_bytes, form, files);
    } catch (...) {
        // Only allocation can fail; the body is then treated like a malformed one.
        ok = false;
    }
    if (!ok) {
        // Runs before the maps are cleared, while the paths of written files are still known.
        RemoveTemporaryFiles(files);
        form.clear();
        files.clear();
    }
    return ok;
}

void RemoveTemporaryFiles(const FileMap& files) noexcept {
    for (const auto& [name, parts] : files) {
        for (const auto& file : parts) {
            // Files kept in memory have no path and are skipped.
            if (file.temporary_path.empty()) continue;
            std::error_code ignored;
            std::filesystem::remove(file.temporary_path, ignored);
        }
    }
}

}  // namespace mvc
