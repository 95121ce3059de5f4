#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mvc {

/// Name -> list of texts, in the order received.
using ValueMap = std::map<std::string, std::vector<std::string>, std::less<>>;

/// An uploaded file part of a multipart form.
struct UploadedFile {
    std::string file_name;
    std::string content_type;
    std::string content;                   ///< held in memory when small
    std::filesystem::path temporary_path;  ///< else written here, removed after the request
};

/// The parameters of one request.
struct Params {
    ValueMap query;
    ValueMap form;
    std::map<std::string, std::vector<UploadedFile>, std::less<>> files;
    std::map<std::string, std::string, std::less<>> path;   ///< from the route's path segments
    std::map<std::string, std::string, std::less<>> fixed;  ///< from the route's fixed arguments
    ValueMap merged;                                        ///< see Merge()
    std::optional<std::string> json_body;                   ///< present only for JSON requests

    /// Builds `merged`: query texts then form texts per name; a path value replaces its name's
    /// texts; a fixed value replaces them again.
    void Merge();

    /// The first merged text under `name`, or nullptr.
    const std::string* First(std::string_view name) const;
};

/// Parses "a=1&b=2" (percent and "+" decoding) into `out`, appending. Returns false when a part
/// does not decode; the parts that did are kept.
bool ParseUrlEncoded(std::string_view text, ValueMap& out);

}  // namespace mvc
