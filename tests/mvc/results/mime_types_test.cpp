/*
 * Tests MimeTypes. Load reads an INI-style file where only keys before any [section] count.
 * Lookups ignore case and a leading dot, and an unknown or empty extension gives an empty string.
 * A missing file gives an empty table, while an unreadable line throws config::StartupError naming
 * its line. Set overwrites an entry whatever the case of its key, and the last test loads the
 * deployed config file.
 */
#include "mvc/results/mime_types.hpp"

#include <gtest/gtest.h>

#include <string>

#include "mvc/config/settings.hpp"
#include "tests/mvc/support/temp_dir.hpp"

namespace mvc {
namespace {

TEST(MimeTypes, LoadsExtensionsOfTheDefaultPart) {
    test::TempDir dir;
    // Both "=" and ":" separate key and value, text after ";" is dropped, surrounding blanks are
    // trimmed, and "#" lines are skipped.
    const auto file = dir.Write("mime-types.conf",
                                "# content types\n"
                                "html = text/html\n"
                                "JSON: application/json\n"
                                "svg = image/svg+xml   ; vector images\n"
                                "\n"
                                "[other]\n"
                                "csv = text/csv\n");
    const auto types = MimeTypes::Load(file);

    struct Row {
        std::string extension;
        std::string type;
    };
    const Row rows[] = {
        {"html", "text/html"},
        {"HTML", "text/html"},
        {".html", "text/html"},
        {"json", "application/json"},
        {"Json", "application/json"},
        {"svg", "image/svg+xml"},
        {"csv", ""},  // only keys outside any section count
        {"png", ""},
        {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.extension);
        EXPECT_EQ(types.ForExtension(row.extension), row.type);
    }
}

TEST(MimeTypes, AMissingFileGivesAnEmptyTable) {
    test::TempDir dir;
    const auto types = MimeTypes::Load(dir.Path() / "absent.conf");
    EXPECT_EQ(types.ForExtension("html"), "");
}

TEST(MimeTypes, AFileThatDoesNotParseStopsStartUp) {
    test::TempDir dir;
    const auto file = dir.Write("mime-types.conf", "html = text/html\nbogus line\n");
    try {
        MimeTypes::Load(file);
        FAIL() << "no error";
    } catch (const config::StartupError& e) {
        // Lines count from 1, so the second line is "#2", and the message repeats its text.
        EXPECT_STREQ(e.what(), "Failed to load mime type config: could not parse line #2: bogus line");
    }
}

TEST(MimeTypes, SetReplacesAndIgnoresCase) {
    MimeTypes types;
    types.Set("TXT", "text/plain");
    types.Set("txt", "text/x-plain");
    EXPECT_EQ(types.ForExtension("Txt"), "text/x-plain");
}

TEST(MimeTypes, DeployedTableCoversTheUsualFiles) {
    // The path is built from __FILE__, so the test only passes where the source tree with the
    // deploy directory is reachable.
    const auto file = std::filesystem::path(__FILE__).parent_path() / "../../../deploy/framework/conf/mime-types.conf";
    const auto types = MimeTypes::Load(file);
    const std::pair<const char*, const char*> rows[] = {
        {"html", "text/html"}, {"htm", "text/html"},   {"json", "application/json"}, {"xml", "application/xml"},
        {"txt", "text/plain"}, {"css", "text/css"},    {"js", "application/javascript"}, {"png", "image/png"},
        {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"},         {"svg", "image/svg+xml"},
        {"ico", "image/x-icon"}, {"pdf", "application/pdf"}, {"woff", "font/woff"}, {"woff2", "font/woff2"},
        {"csv", "text/csv"},   {"md", "text/markdown"},
    };
    for (const auto& [extension, type] : rows) {
        SCOPED_TRACE(extension);
        EXPECT_EQ(types.ForExtension(extension), type);
    }
}

}  // namespace
}  // namespace mvc
