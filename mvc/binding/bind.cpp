/*
 * Reads an action's scalar arguments from the request's merged parameters and parses signed
 * decimal integers.
 */
#include "mvc/binding/bind.hpp"

#include <charconv>

#include "mvc/app_state.hpp"
#include "mvc/context/context.hpp"
#include "mvc/log/log.hpp"
#include "mvc/startup/environment.hpp"

namespace mvc {

const Params& ParamsOf(const Context& cx) { return cx.params; }

const BindOptions& BindOptionsOf(const Context& cx) { return cx.app.bind_options; }

// std::from_chars accepts a leading '-' but not a '+', so one '+' is removed here first. A '-'
// right after it is rejected, so "+-5" fails.
bool ParseInt64(std::string_view text, std::int64_t& out) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return false;
    }
    // Covers both empty input and a lone "+".
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The end check rejects trailing text such as "12a". Values outside 64 bits give
    // result_out_of_range, so the function returns false.
    return error == std::errc() && end == text.data() + text.size();
}

template <>
std::int64_t Bind<std::int64_t>(const Context& cx, std::string_view name) {
    // Starts at zero, so the caller gets zero if BindValue leaves the value unset. Scalar
    // arguments always come from the merged parameters, never from a JSON body.
    std::int64_t value = 0;
    BindValue(cx.params.merged, cx.app.bind_options, name, value);
    return value;
}

template <>
std::string Bind<std::string>(const Context& cx, std::string_view name) {
    std::string value;
    BindValue(cx.params.merged, cx.app.bind_options, name, value);
    return value;
}

}  // namespace mvc
