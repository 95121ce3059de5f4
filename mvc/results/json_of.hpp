#pragma once

#include "mvc/record/json_form.hpp"
#include "mvc/results/result.hpp"

namespace mvc {

/// A JSON answer holding `value` (a record, a list of records, a number or a flag) in the
/// records' JSON form.
template <class T>
Result JsonOf(T value) {
    return JsonResult{[v = std::move(value)](json::Writer& w) { WriteJson(w, v); }};
}

}  // namespace mvc
