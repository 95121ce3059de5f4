#pragma once

#include "mvc/results/result.hpp"

namespace mvc {

struct Context;

/// The one translation of a fault into an answer: the 500 "Runtime Panic" error with the
/// exception's text (a fixed text for one that is not a std::exception). Logs it with the
/// request's method and path and, in dev mode, prints it on standard output too. Call it only
/// inside a catch block: it rethrows the exception being handled to learn its kind.
ErrorResult FaultResult(const Context& cx);

}  // namespace mvc
