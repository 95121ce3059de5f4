#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace mvc::json {

/// A parsed JSON document. Numbers keep their literal text, so that a reader can tell "7" from
/// "7.0" and accept exactly what fits its type. Object members keep their order.
class Value {
public:
    struct Number {
        std::string literal;
    };
    using Array = std::vector<Value>;
    using Object = std::vector<std::pair<std::string, Value>>;

    Value() = default;  // null
    explicit Value(bool flag) : v_(flag) {}
    explicit Value(Number number) : v_(std::move(number)) {}
    explicit Value(std::string text) : v_(std::move(text)) {}
    explicit Value(Array array) : v_(std::move(array)) {}
    explicit Value(Object object) : v_(std::move(object)) {}

    bool IsNull() const { return std::holds_alternative<std::monostate>(v_); }
    const bool* AsBool() const { return std::get_if<bool>(&v_); }
    const Number* AsNumber() const { return std::get_if<Number>(&v_); }
    const std::string* AsString() const { return std::get_if<std::string>(&v_); }
    const Array* AsArray() const { return std::get_if<Array>(&v_); }
    const Object* AsObject() const { return std::get_if<Object>(&v_); }

private:
    std::variant<std::monostate, bool, Number, std::string, Array, Object> v_;
};

/// Parses one JSON document; nullopt when the text is not exactly one valid JSON value (an empty
/// text included).
std::optional<Value> Parse(std::string_view text);

}  // namespace mvc::json
