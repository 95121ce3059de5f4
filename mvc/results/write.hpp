#pragma once

#include <string>

#include "mvc/results/result.hpp"

namespace mvc {

struct Context;
namespace http {
struct Request;
}

/// Writes `result` into cx.response: status (the one already set, else the result's default),
/// Content-Type, body and any other headers the result needs. Page and error results render
/// their templates here. Never throws.
void WriteResult(const Result& result, Context& cx);

/// The request format for pages and error pages: "html", "json", "xml" or "txt", from the last
/// path segment's ending, else from Accept, else "html".
std::string RequestFormat(const http::Request& request);

}  // namespace mvc
