// Fuzzes multipart/form-data parsing. Input layout:
//   byte 0: bits 0-6 = length n of the boundary section, bit 7 = how it is read:
//           0: the n bytes are the boundary itself;
//           1: the n bytes follow "multipart/form-data; boundary=" in a Content-Type header value
//              read with MultipartBoundary (a header without a usable boundary ends the run);
//   byte 1: the in-memory limit for file bytes (0 to 255), kept small so that temporary files are
//           written;
//   then the n boundary bytes, then the body.
// Temporary files go to a private directory (TMPDIR) that must be empty after every run: a
// refused body leaves no file behind, and RemoveTemporaryFiles removes every file written.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/common.hpp"
#include "mvc/params/multipart.hpp"

namespace {

std::filesystem::path g_directory;

std::size_t FilesIn(const std::filesystem::path& directory) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++count;
    return count;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void RemoveDirectory() {
    std::error_code ignored;
    if (!g_directory.empty()) std::filesystem::remove_all(g_directory, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/multipart-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_directory = pattern;
    setenv("TMPDIR", pattern.c_str(), 1);
    std::atexit(RemoveDirectory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t boundary_size = data[0] & 0x7F;
    const bool from_header = (data[0] & 0x80) != 0;
    const std::size_t memory_limit = data[1];
    if (size < 2 + boundary_size) return 0;
    const std::string_view raw_boundary(reinterpret_cast<const char*>(data) + 2, boundary_size);
    const std::string_view body(reinterpret_cast<const char*>(data) + 2 + boundary_size, size - 2 - boundary_size);

    std::string boundary(raw_boundary);
    if (from_header) {
        const std::string header = "multipart/form-data; boundary=" + std::string(raw_boundary);
        auto found = mvc::MultipartBoundary(header);
        if (!found) return 0;
        FUZZ_CHECK(!found->empty() && found->size() <= 70, *found);
        boundary = *found;
    }

    mvc::ValueMap form{{"stale", {"value"}}};
    std::map<std::string, std::vector<mvc::UploadedFile>, std::less<>> files;
    files["stale"].push_back({});
    const bool ok = mvc::ParseMultipart(body, boundary, memory_limit, form, files);

    if (!ok) {
        FUZZ_CHECK(form.empty() && files.empty());
        FUZZ_CHECK(FilesIn(g_directory) == 0, "a refused body left a temporary file");
        return 0;
    }
    FUZZ_CHECK(boundary.size() >= 1 && boundary.size() <= 70);
    // The previous contents were replaced.
    FUZZ_CHECK(!form.count("stale") || body.find("stale") != std::string_view::npos);
    FUZZ_CHECK(!files.count("stale") || body.find("stale") != std::string_view::npos);

    std::size_t parts = 0, on_disk = 0, in_memory = 0;
    for (const auto& [name, texts] : form) {
        for (const auto& text : texts) {
            ++parts;
            FUZZ_CHECK(body.find(text) != std::string_view::npos, "a value that is not in the body");
        }
    }
    for (const auto& [name, list] : files) {
        for (const auto& file : list) {
            ++parts;
            if (file.temporary_path.empty()) {
                in_memory += file.content.size();
                FUZZ_CHECK(body.find(file.content) != std::string_view::npos, "file content not in the body");
            } else {
                ++on_disk;
                FUZZ_CHECK(file.content.empty());
                FUZZ_CHECK(file.temporary_path.parent_path() == g_directory, file.temporary_path.string());
                const auto content = ReadFile(file.temporary_path);
                FUZZ_CHECK(!content.empty(), "an empty file went to disk although it fits in memory");
                FUZZ_CHECK(body.find(content) != std::string_view::npos, "temporary file content not in the body");
            }
        }
    }
    FUZZ_CHECK(parts <= mvc::kMultipartMaxParts);
    FUZZ_CHECK(in_memory <= memory_limit, "more file bytes held in memory than allowed");
    FUZZ_CHECK(FilesIn(g_directory) == on_disk, "temporary files not accounted for");

    mvc::RemoveTemporaryFiles(files);
    FUZZ_CHECK(FilesIn(g_directory) == 0, "RemoveTemporaryFiles left a temporary file");
    return 0;
}
