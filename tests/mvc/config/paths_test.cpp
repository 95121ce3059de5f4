/*
 * Tests lexical path cleaning and the directory layout that Paths::Resolve derives from a source
 * root, an import path and an optional package map. CleanPath collapses repeated separators, '.'
 * and '..' without touching the file system. Resolve puts the cleaned import path under the source
 * root as base, hangs app, app/views, conf and messages off base, and places framework directly
 * under the source root. ModuleDir finds other modules by the same precedence.
 */
#include "mvc/config/paths.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace mvc::config {
namespace {

using PackageMap = std::map<std::string, std::string>;

// A subdirectory as the deployment table names it, written out as text.
std::string Under(const std::string& dir, const std::string& name)
{
    // Joins with exactly one slash, so the root does not produce a doubled slash; for example,
    // Under("/", "quiz") is "/quiz".
    return dir == "/" ? "/" + name : dir + "/" + name;
}

TEST(CleanPath, RemovesRedundantElements)
{
    struct Row {
        std::string input;
        std::string expected;
    };
    // An empty path becomes "." and a trailing slash is dropped. A '..' cancels the preceding
    // element but is kept at the front of a relative path, so "a/../.." is "..". Above the root it
    // is discarded, so "/.." is "/".
    const Row rows[] = {
        {"", "."},
        {".", "."},
        {"./", "."},
        {"a/..", "."},
        {"a/../..", ".."},
        {"../a/", "../a"},
        {"/", "/"},
        {"/..", "/"},
        {"//srv//src/", "/srv/src"},
        {"a/./b/../c", "a/c"},
        {"/srv//src/./x/../", "/srv/src"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("[" + row.input + "]");
        EXPECT_EQ(CleanPath(row.input).generic_string(), row.expected);
    }
}

TEST(PathsResolve, DirectoriesFromSourceRootAndImportPath)
{
    struct Row {
        std::string src_path;
        std::string import_path;
        PackageMap package_paths;
        std::string source_root;
        std::string base;
        std::string framework;
    };
    // Without a source root, relative results are not prefixed with "./", so base is "quiz", not
    // "./quiz". Map values are cleaned too, turning "/opt//quiz/" into "/opt/quiz". The lookup key
    // is the import path without its trailing slash. An empty import path makes base the source
    // root itself.
    const Row rows[] = {
        {"/srv/src", "quiz", {}, "/srv/src", "/srv/src/quiz", "/srv/src/framework"},
        {"/srv//src/./x/../", "github.com/acme/quiz/", {}, "/srv/src", "/srv/src/github.com/acme/quiz",
         "/srv/src/framework"},
        {"/srv/src/", "a/./b/../quiz//", {}, "/srv/src", "/srv/src/a/quiz", "/srv/src/framework"},
        {"/srv/src", "", {}, "/srv/src", "/srv/src", "/srv/src/framework"},
        {"/", "quiz", {}, "/", "/quiz", "/framework"},
        {"deploy/src", "quiz", {}, "deploy/src", "deploy/src/quiz", "deploy/src/framework"},
        {"../src", "quiz", {}, "../src", "../src/quiz", "../src/framework"},
        // No source root: the current directory, unless the package map places a directory.
        {"", "quiz", {}, ".", "quiz", "framework"},
        {"", "quiz", {{"quiz", "/opt//quiz/"}, {"framework", "/opt/fw"}}, ".", "/opt/quiz", "/opt/fw"},
        {"", "quiz/", {{"quiz", "/opt/quiz"}}, ".", "/opt/quiz", "framework"},
        {"", "quiz", {{"framework", "/opt/fw"}}, ".", "quiz", "/opt/fw"},
        {"", "other", {{"quiz", "/opt/quiz"}}, ".", "other", "framework"},
        // A source root makes the package map irrelevant.
        {"/srv/src", "quiz", {{"quiz", "/opt/quiz"}, {"framework", "/opt/fw"}}, "/srv/src", "/srv/src/quiz",
         "/srv/src/framework"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("srcPath=[" + row.src_path + "] importPath=[" + row.import_path + "] map entries=" +
                     std::to_string(row.package_paths.size()));
        const Paths paths = Paths::Resolve(row.src_path, row.import_path, row.package_paths);
        EXPECT_EQ(paths.source_root.generic_string(), row.source_root);
        EXPECT_EQ(paths.base.generic_string(), row.base);
        // Subdirectories are checked against each row's derived base instead of being listed per
        // row.
        EXPECT_EQ(paths.app.generic_string(), Under(row.base, "app"));
        EXPECT_EQ(paths.views.generic_string(), Under(Under(row.base, "app"), "views"));
        EXPECT_EQ(paths.conf.generic_string(), Under(row.base, "conf"));
        EXPECT_EQ(paths.messages.generic_string(), Under(row.base, "messages"));
        EXPECT_EQ(paths.framework.generic_string(), row.framework);
    }
}

TEST(PathsResolve, ImportPathWithLeadingSlashStaysUnderSourceRoot)
{
    struct Row {
        std::string src_path;
        std::string import_path;
        std::string base;
    };
    // A leading slash does not make the import path absolute: "/quiz" under "/srv/src" gives
    // "/srv/src/quiz", and "/" gives the source root itself.
    const Row rows[] = {
        {"/srv/src", "/quiz", "/srv/src/quiz"},
        {"/srv/src", "/", "/srv/src"},
        {"", "/quiz", "quiz"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("srcPath=[" + row.src_path + "] importPath=[" + row.import_path + "]");
        EXPECT_EQ(Paths::Resolve(row.src_path, row.import_path).base.generic_string(), row.base);
    }
}

TEST(PathsModuleDir, ModulesAreFoundLikeTheApplication)
{
    struct Row {
        std::string src_path;
        PackageMap package_paths;
        std::string module;
        std::string expected;
    };
    // Module lookup follows the application's precedence. The source root wins whenever it is set.
    // Otherwise the package map is searched with the module path's trailing slash removed, and
    // failing that the module path is used as a relative directory.
    const Row rows[] = {
        {"/srv/src", {}, "github.com/acme/static", "/srv/src/github.com/acme/static"},
        {"/srv//src/", {}, "github.com/acme/static/", "/srv/src/github.com/acme/static"},
        {"/srv/src", {{"github.com/acme/static", "/opt/static"}}, "github.com/acme/static",
         "/srv/src/github.com/acme/static"},
        {"", {{"github.com/acme/static", "/opt//static/"}}, "github.com/acme/static", "/opt/static"},
        {"", {{"github.com/acme/static", "/opt/static"}}, "github.com/acme/static/", "/opt/static"},
        {"", {{"github.com/acme/static", "/opt/static"}}, "github.com/acme/testrunner",
         "github.com/acme/testrunner"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("srcPath=[" + row.src_path + "] module=[" + row.module + "]");
        const Paths paths = Paths::Resolve(row.src_path, "quiz", row.package_paths);
        EXPECT_EQ(paths.ModuleDir(row.module).generic_string(), row.expected);
    }
}

}  // namespace
}  // namespace mvc::config
