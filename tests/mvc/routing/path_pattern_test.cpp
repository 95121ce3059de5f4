/*
 * Table-driven checks of the routing path primitives: SplitPath's segment splitting,
 * PathPattern::Compile's canonical form, shape and error text, and Match's capture of path values.
 * Every row runs under SCOPED_TRACE, so a failure names its own input. Patterns come from
 * CompileOrFail, which records a failed compile but still hands back a pattern so the remaining
 * rows keep running.
 */
#include "mvc/routing/path_pattern.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace mvc::routing {
namespace {

// Uses EXPECT rather than ASSERT so the calling loop continues; on failure it returns a
// default-constructed PathPattern, and the error text Compile filled in is printed with the path.
PathPattern CompileOrFail(const std::string& path) {
    std::string error;
    auto pattern = PathPattern::Compile(path, error);
    EXPECT_TRUE(pattern.has_value()) << path << ": " << error;
    return pattern.value_or(PathPattern{});
}

// Only one empty segment is dropped at each end: "/a//b" keeps its inner empty segment, and
// "/a/b//" loses just one of its two trailing ones.
TEST(PathSplit, DropsOneEmptyFirstAndLastSegment) {
    struct Row {
        std::string path;
        std::vector<std::string_view> expected;
    };
    const Row rows[] = {
        {"", {}},
        {"/", {}},
        {"/a", {"a"}},
        {"/a/", {"a"}},
        {"a/b", {"a", "b"}},
        {"/a//b", {"a", "", "b"}},
        {"/a/b//", {"a", "b", ""}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("[" + row.path + "]");
        EXPECT_EQ(SplitPath(row.path), row.expected);
    }
}

// Canonical drops a trailing slash and turns "" into "/", keeping literal case. Shape replaces
// each parameter name with a bare ":" or "*" but keeps the ending after the name in the last
// segment; the ending starts at the first dot, so "/data/:name.tar.gz" gives "/data/:.tar.gz".
TEST(PathPatternCompile, NormalisesAndNamesTheShape) {
    struct Row {
        std::string path;
        std::string canonical;
        std::string shape;
    };
    const Row rows[] = {
        {"/", "/", "/"},
        {"", "/", "/"},
        {"/soal/", "/soal", "/soal"},
        {"/soal/:id", "/soal/:id", "/soal/:"},
        {"/a/:x/b/:y", "/a/:x/b/:y", "/a/:/b/:"},
        {"/public/*filepath", "/public/*filepath", "/public/*"},
        {"/data/:name.json", "/data/:name.json", "/data/:.json"},
        {"/data/:name.tar.gz", "/data/:name.tar.gz", "/data/:.tar.gz"},
        // A dot in a parameter that is not the last segment belongs to its name.
        {"/:a.b/c", "/:a.b/c", "/:/c"},
        {"/Soal/Index.html", "/Soal/Index.html", "/Soal/Index.html"},
        {"/@tests.list", "/@tests.list", "/@tests.list"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const auto pattern = CompileOrFail(row.path);
        EXPECT_EQ(pattern.Canonical(), row.canonical);
        EXPECT_EQ(pattern.Shape(), row.shape);
    }
}

// Compile returns nullopt and writes the exact message into error. An inner empty segment is
// rejected here even though SplitPath keeps it.
TEST(PathPatternCompile, RejectsMalformedSegments) {
    struct Row {
        std::string path;
        std::string error;
    };
    const Row rows[] = {
        {"/a//b", "empty path segment"},
        {"//a", "empty path segment"},
        {"/:", "\":\" without a name"},
        {"/a/:.json", "\":\" without a name"},
        {"/*", "\"*\" without a name"},
        {"/*rest/more", "\"*rest\" must be the last segment"},
        {"/file/:name.", "\":name.\" has an empty ending"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        std::string error;
        EXPECT_FALSE(PathPattern::Compile(row.path, error).has_value());
        EXPECT_EQ(error, row.error);
    }
}

// Trailing slashes are optional on either side and literals are case-sensitive. A ":name" takes
// one whole segment, an empty one included ("/a//c"), but never a missing one. A "*name" takes the
// rest joined by "/", minus any trailing slash, and is "" when nothing follows. An ending must
// match exactly, and the name takes what precedes it, dots included.
TEST(PathPatternMatch, SegmentForms) {
    struct Row {
        std::string pattern;
        std::string path;
        std::optional<PathValues> values;  // nullopt: no match
    };
    const Row rows[] = {
        {"/", "/", PathValues{}},
        {"/", "", PathValues{}},
        {"/", "/a", std::nullopt},
        {"/soal", "/soal", PathValues{}},
        {"/soal", "/soal/", PathValues{}},
        {"/soal/", "/soal", PathValues{}},
        {"/soal", "/Soal", std::nullopt},
        {"/soal", "/soalx", std::nullopt},
        {"/soal", "/soal/1", std::nullopt},
        {"/soal/:id", "/soal/15", PathValues{{"id", "15"}}},
        {"/soal/:id", "/soal/15/", PathValues{{"id", "15"}}},
        {"/soal/:id", "/soal", std::nullopt},
        {"/soal/:id", "/soal/", std::nullopt},
        {"/soal/:id", "/soal/15/x", std::nullopt},
        {"/soal/:id", "/soal/a b@c", PathValues{{"id", "a b@c"}}},
        {"/:controller/:action", "/Soal/GetAll", PathValues{{"action", "GetAll"}, {"controller", "Soal"}}},
        {"/m/:email/coin", "/m/x@y.id/coin", PathValues{{"email", "x@y.id"}}},
        {"/m/:email/coin", "/m/x@y.id/admin", std::nullopt},
        {"/public/*filepath", "/public/css/site.css", PathValues{{"filepath", "css/site.css"}}},
        {"/public/*filepath", "/public/a/b/", PathValues{{"filepath", "a/b"}}},
        {"/public/*filepath", "/public/x", PathValues{{"filepath", "x"}}},
        {"/public/*filepath", "/public/", PathValues{{"filepath", ""}}},
        {"/public/*filepath", "/public", PathValues{{"filepath", ""}}},
        {"/public/*filepath", "/private/x", std::nullopt},
        {"/*all", "/a/b/c", PathValues{{"all", "a/b/c"}}},
        {"/data/:name.json", "/data/soal.json", PathValues{{"name", "soal"}}},
        {"/data/:name.json", "/data/a.b.json", PathValues{{"name", "a.b"}}},
        {"/data/:name.json", "/data/soal.JSON", std::nullopt},
        {"/data/:name.json", "/data/soal.xml", std::nullopt},
        {"/data/:name.json", "/data/soal", std::nullopt},
        {"/data/:name.json", "/data/soal.json/x", std::nullopt},
        {"/data/:id", "/data/soal.json", PathValues{{"id", "soal.json"}}},
        {"/*all", "/", PathValues{{"all", ""}}},
        {"/a/:b/c", "/a//c", PathValues{{"b", ""}}},
    };
    // Each row is checked three ways: Match alone, the CouldMatch prefilter for rows that should
    // match, and Match filling a map.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern + " <- " + row.path);
        const auto pattern = CompileOrFail(row.pattern);
        EXPECT_EQ(pattern.Match(row.path), row.values.has_value());
        // The quick test before matching never rules out a path that matches.
        if (row.values) {
            EXPECT_TRUE(pattern.CouldMatch(PathSummary::Of(row.path)));
        }
        // The map starts empty, so a failing row compares it against an empty PathValues; that
        // only holds if a failed match writes nothing.
        PathValues values;
        EXPECT_EQ(pattern.Match(row.path, &values), row.values.has_value());
        EXPECT_EQ(values, row.values.value_or(PathValues{}));
    }
}

TEST(PathPatternMatch, FailedMatchLeavesValuesAlone) {
    const auto pattern = CompileOrFail("/a/:x/b");
    PathValues values{{"kept", "1"}};
    EXPECT_FALSE(pattern.Match("/a/1/c", &values));
    EXPECT_EQ(values, (PathValues{{"kept", "1"}}));
}

// Only parameter names count: the literal segments "x" and "a" are not parameters. The ".json"
// ending and the trailing slash do not become part of "file".
TEST(PathPatternMatch, KnowsItsParameters) {
    const auto pattern = CompileOrFail("/a/:id/x/:file.json/");
    EXPECT_TRUE(pattern.HasParam("id"));
    EXPECT_TRUE(pattern.HasParam("file"));
    EXPECT_FALSE(pattern.HasParam("x"));
    EXPECT_FALSE(pattern.HasParam("a"));
    EXPECT_TRUE(CompileOrFail("/p/*rest").HasParam("rest"));
}

}  // namespace
}  // namespace mvc::routing
