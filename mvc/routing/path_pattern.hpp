#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mvc::routing {

/// Values taken from a request path, by parameter name.
using PathValues = std::map<std::string, std::string, std::less<>>;

/// What every pattern looks at first in a request path: its number of segments and its first
/// segment. Worked out once per request, it lets most patterns be ruled out without walking them.
struct PathSummary {
    std::size_t segments = 0;
    std::string_view first;  ///< empty when the path has no segment

    static PathSummary Of(std::string_view path);
};

/// A route path compiled into segments. A leading and a trailing "/" make no difference; an empty
/// segment elsewhere is invalid. Segment forms:
///   `text`       matches that exact segment (letter case counts);
///   `:name`      matches any one segment, which becomes the value `name`;
///   `:name.ext`  (last segment only) matches a segment ending in ".ext"; the value is the
///                segment without that ending;
///   `*name`      (last segment only) matches all remaining segments (possibly none), joined by "/".
/// Immutable once compiled; safe to share between threads.
class PathPattern {
public:
    /// The segment forms above, in order.
    enum class Kind { kLiteral, kParam, kParamWithExt, kRest };
    /// One compiled segment.
    struct Segment {
        Kind kind = Kind::kLiteral;
        std::string text;  ///< the literal text, or the parameter's name
        std::string ext;   ///< kParamWithExt: the ending with its dot, e.g. ".json"
        bool operator==(const Segment&) const = default;
    };

    /// Compiles `path`. Returns nullopt and sets `error` for an empty inner segment, a ":" or "*"
    /// without a name, a "*name" that is not the last segment, or a ":name." with an empty ending.
    static std::optional<PathPattern> Compile(std::string_view path, std::string& error);

    /// True when the decoded request path `path` matches; when `values` is given, the path values
    /// are added to it (only on a match).
    bool Match(std::string_view path, PathValues* values = nullptr) const;

    /// False when a path of that summary cannot match: a cheap test made before Match.
    bool CouldMatch(const PathSummary& path) const;

    /// True when a parameter segment carries `name`.
    bool HasParam(std::string_view name) const;

    /// The normalised path, "/a/:id/*rest": equal for patterns that match the same way with the
    /// same names.
    const std::string& Canonical() const { return canonical_; }
    /// The normalised path with parameter names left out: equal for patterns that differ at most
    /// in their parameters' names.
    const std::string& Shape() const { return shape_; }

    /// The segments in path order.
    const std::vector<Segment>& Segments() const { return segments_; }

private:
    std::vector<Segment> segments_;
    std::string canonical_;
    std::string shape_;
};

/// The segments of a route or request path: an empty first and an empty last segment are dropped,
/// so "/" and "" have none.
std::vector<std::string_view> SplitPath(std::string_view path);

}  // namespace mvc::routing
