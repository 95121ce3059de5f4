/*
 * Compiles route paths into segments and matches request paths against them. Cursor walks the
 * segments of a path as views without copying them; ParseSegment classifies each route segment,
 * and Compile builds the segment list together with the canonical and shape strings. Match walks
 * the request path in step with the segments. PathSummary holds the segment count and first
 * segment of a request path, so CouldMatch can rule a pattern out cheaply before Match runs.
 */
#include "mvc/routing/path_pattern.hpp"

#include <utility>

namespace mvc::routing {
namespace {

// The path without one leading and one trailing "/": the text that holds the segments.
std::string_view Body(std::string_view path) {
    // Only one slash is removed at each end, so "//a" keeps an empty first segment.
    if (path.starts_with('/')) path.remove_prefix(1);
    if (path.ends_with('/')) path.remove_suffix(1);
    return path;
}

// Walks the segments of a request path without copying them.
class Cursor {
public:
    // An empty body means no segments, so both "" and "/" have none.
    explicit Cursor(std::string_view path) : rest_(Body(path)), more_(!rest_.empty()) {}

    bool More() const { return more_; }

    // Returns the text up to the next slash. Inner empty pieces are kept, so "a//b" yields "a",
    // "", "b". The last piece clears more_.
    std::string_view Next() {
        const auto slash = rest_.find('/');
        if (slash == std::string_view::npos) {
            more_ = false;
            return std::exchange(rest_, std::string_view{});
        }
        const auto piece = rest_.substr(0, slash);
        rest_.remove_prefix(slash + 1);
        return piece;
    }

    // The segments not yet taken, joined by "/".
    std::string_view Rest() const { return rest_; }

private:
    std::string_view rest_;
    bool more_;
};

// Parses one route segment; `last` allows the "*name" and ":name.ext" forms. On failure it returns
// nullopt and sets `error`.
std::optional<PathPattern::Segment> ParseSegment(std::string_view text, bool last, std::string& error) {
    using Kind = PathPattern::Kind;
    if (text.empty()) {
        error = "empty path segment";
        return std::nullopt;
    }
    if (text.front() == '*') {
        if (text.size() == 1) {
            error = "\"*\" without a name";
            return std::nullopt;
        }
        if (!last) {
            error = std::string("\"").append(text).append("\" must be the last segment");
            return std::nullopt;
        }
        return PathPattern::Segment{Kind::kRest, std::string(text.substr(1)), {}};
    }
    if (text.front() != ':') return PathPattern::Segment{Kind::kLiteral, std::string(text), {}};

    auto name = text.substr(1);
    // An ending is recognised on the last segment only; elsewhere the dot belongs to the name.
    const auto dot = last ? name.find('.') : std::string_view::npos;
    // dot == 0 is the ":.json" case, a name that is empty before its ending.
    if (dot == 0 || name.empty()) {
        error = "\":\" without a name";
        return std::nullopt;
    }
    if (dot == std::string_view::npos) return PathPattern::Segment{Kind::kParam, std::string(name), {}};
    if (dot + 1 == name.size()) {
        error = std::string("\"").append(text).append("\" has an empty ending");
        return std::nullopt;
    }
    return PathPattern::Segment{Kind::kParamWithExt, std::string(name.substr(0, dot)),
                                std::string(name.substr(dot))};
}

}  // namespace

std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> segments;
    Cursor cursor(path);
    while (cursor.More()) segments.push_back(cursor.Next());
    return segments;
}

std::optional<PathPattern> PathPattern::Compile(std::string_view path, std::string& error) {
    PathPattern pattern;
    const auto parts = SplitPath(path);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        auto segment = ParseSegment(parts[i], i + 1 == parts.size(), error);
        if (!segment) return std::nullopt;
        pattern.canonical_ += '/';
        pattern.shape_ += '/';
        switch (segment->kind) {
            case Kind::kLiteral:
                pattern.canonical_ += segment->text;
                pattern.shape_ += segment->text;
                break;
            case Kind::kParam:
                pattern.canonical_ += ':' + segment->text;
                pattern.shape_ += ':';
                break;
            case Kind::kParamWithExt:
                pattern.canonical_ += ':' + segment->text + segment->ext;
                pattern.shape_ += ':' + segment->ext;
                break;
            case Kind::kRest:
                pattern.canonical_ += '*' + segment->text;
                pattern.shape_ += '*';
                break;
        }
        pattern.segments_.push_back(std::move(*segment));
    }
    if (pattern.segments_.empty()) {
        // A pattern with no segments, "" or "/", still gets "/" as its canonical and shape text.
        pattern.canonical_.assign(1, '/');
        pattern.shape_.assign(1, '/');
    }
    return pattern;
}

bool PathPattern::Match(std::string_view path, PathValues* values) const {
    // A first pass without values keeps `values` untouched when the path does not match.
    if (values != nullptr && !Match(path, nullptr)) return false;
    Cursor cursor(path);
    for (const auto& segment : segments_) {
        if (segment.kind == Kind::kRest) {
            if (values != nullptr) (*values)[segment.text] = std::string(cursor.Rest());
            return true;
        }
        if (!cursor.More()) return false;
        const auto piece = cursor.Next();
        switch (segment.kind) {
            case Kind::kLiteral:
                if (piece != segment.text) return false;
                break;
            case Kind::kParam:
                if (values != nullptr) (*values)[segment.text] = std::string(piece);
                break;
            case Kind::kParamWithExt:
                // For the ending ".json", "5.json" gives the value "5".
                if (!piece.ends_with(segment.ext)) return false;
                if (values != nullptr) {
                    (*values)[segment.text] = std::string(piece.substr(0, piece.size() - segment.ext.size()));
                }
                break;
            case Kind::kRest:
                break;
        }
    }
    // Leftover request segments mean the path is longer than the pattern.
    return !cursor.More();
}

PathSummary PathSummary::Of(std::string_view path) {
    PathSummary summary;
    Cursor cursor(path);
    // The comma operator makes this line store the first segment and set the count to 1.
    if (cursor.More()) summary.first = cursor.Next(), summary.segments = 1;
    while (cursor.More()) cursor.Next(), ++summary.segments;
    return summary;
}

bool PathPattern::CouldMatch(const PathSummary& path) const {
    // A pattern with no segments matches only a path with no segments.
    if (segments_.empty()) return path.segments == 0;
    // A last "*name" takes any number of remaining segments, none included.
    if (segments_.back().kind == Kind::kRest ? path.segments + 1 < segments_.size()
                                              : path.segments != segments_.size()) {
        return false;
    }
    const auto& first = segments_.front();
    // Only a literal first segment is compared here; parameter first segments pass through to
    // Match.
    return first.kind != Kind::kLiteral || (path.segments > 0 && path.first == first.text);
}

bool PathPattern::HasParam(std::string_view name) const {
    for (const auto& segment : segments_) {
        // Every non-literal kind counts: ":name", ":name.ext" and "*name".
        if (segment.kind != Kind::kLiteral && segment.text == name) return true;
    }
    return false;
}

}  // namespace mvc::routing
