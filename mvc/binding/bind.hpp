#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mvc/binding/form_binding.hpp"
#include "mvc/record/field.hpp"
#include "mvc/record/json_decode.hpp"

namespace mvc {

struct Context;

/// The name of an argument type in the action table: "integer", "text", or the record's name.
template <class T>
constexpr std::string_view ArgTypeName() {
    static_assert(Record<T>, "no binding for this argument type");
    return T::kRecordName;
}
template <>
constexpr std::string_view ArgTypeName<std::int64_t>() { return "integer"; }
template <>
constexpr std::string_view ArgTypeName<std::string>() { return "text"; }

/// The request's parameters and the binding settings, for the templates below.
const Params& ParamsOf(const Context& cx);
const BindOptions& BindOptionsOf(const Context& cx);

/// Binds the argument `name` of type T from the request's parameters. Never fails: a missing
/// or unusable value gives T's zero value and a logged warning. A record comes from the JSON
/// body when the request has one (every record argument gets the same body), else from the
/// parameters named "<name>.<Field>".
template <class T>
T Bind(const Context& cx, std::string_view name) {
    static_assert(Record<T>, "no binding for this argument type");
    const auto& params = ParamsOf(cx);
    if (params.json_body) return DecodeRecord<T>(*params.json_body);
    T record{};
    BindValue(params.merged, BindOptionsOf(cx), name, record);
    return record;
}

template <>
std::int64_t Bind<std::int64_t>(const Context& cx, std::string_view name);
template <>
std::string Bind<std::string>(const Context& cx, std::string_view name);

/// Reads a signed decimal integer with an optional sign, within 64 bits; false otherwise.
bool ParseInt64(std::string_view text, std::int64_t& out);

}  // namespace mvc
