/*
 * Tests RunMode::Parse, which turns the run-mode option into a configuration section name, two
 * flags and a package map. Text that is exactly one JSON object is read for "mode",
 * "testModeFlag", "specialUseFlag" and "packagePathMap". Any other text is the section name
 * exactly as given. An empty option, or an object with a missing or empty mode, selects "DEFAULT".
 */
#include "mvc/config/run_mode.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace mvc::config {
namespace {

TEST(RunModeParse, SectionFlagsAndPackageMap)
{
    struct Row {
        std::string option;
        std::string section;
        bool test_mode;
        bool report_log_destinations;
        std::map<std::string, std::string> package_paths;
    };
    // Whitespace around and inside the object is allowed. Unclosed objects, trailing text, arrays,
    // strings and scalar JSON values are all taken literally. The specialUseFlag key sets
    // report_log_destinations.
    const Row rows[] = {
        {"", "DEFAULT", false, false, {}},
        {"prod", "prod", false, false, {}},
        {"DEFAULT", "DEFAULT", false, false, {}},
        {"dev test", "dev test", false, false, {}},
        // A JSON object selects its "mode" and may carry the flags and the package map.
        {R"({"mode":"prod"})", "prod", false, false, {}},
        {R"( { "mode" : "prod" } )", "prod", false, false, {}},
        {R"({"mode":"test","testModeFlag":true,"specialUseFlag":true,)"
         R"("packagePathMap":{"quiz":"/opt/quiz","framework":"/opt/fw"}})",
         "test", true, true, {{"quiz", "/opt/quiz"}, {"framework", "/opt/fw"}}},
        {R"({"mode":"dev","testModeFlag":false,"specialUseFlag":false,"packagePathMap":{}})", "dev", false,
         false, {}},
        {R"({"testModeFlag":true})", "DEFAULT", true, false, {}},
        {R"({"specialUseFlag":true})", "DEFAULT", false, true, {}},
        {R"({})", "DEFAULT", false, false, {}},
        {R"({"mode":""})", "DEFAULT", false, false, {}},
        // Anything that is not a JSON object is the section name, unchanged.
        {R"({"mode":"prod")", R"({"mode":"prod")", false, false, {}},
        {R"({"mode":"prod"} trailing)", R"({"mode":"prod"} trailing)", false, false, {}},
        {"{", "{", false, false, {}},
        {R"(["prod"])", R"(["prod"])", false, false, {}},
        {R"("prod")", R"("prod")", false, false, {}},
        {"42", "42", false, false, {}},
        {"true", "true", false, false, {}},
        {"null", "null", false, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("[" + row.option + "]");
        const RunMode mode = RunMode::Parse(row.option);
        EXPECT_EQ(mode.section, row.section);
        EXPECT_EQ(mode.test_mode, row.test_mode);
        EXPECT_EQ(mode.report_log_destinations, row.report_log_destinations);
        EXPECT_EQ(mode.package_paths, row.package_paths);
    }
}

}  // namespace
}  // namespace mvc::config
