#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace mvc {

/// A value handed to a template: a text, a flag, a list or an object of further values.
/// Numbers are handed over as their decimal text.
class ViewValue {
public:
    using List = std::vector<ViewValue>;
    using Object = std::map<std::string, ViewValue, std::less<>>;
    using Variant = std::variant<std::monostate, std::string, bool, List, Object>;

    ViewValue() = default;
    ViewValue(std::string text) : value_(std::move(text)) {}
    ViewValue(const char* text) : value_(std::string(text)) {}
    ViewValue(bool flag) : value_(flag) {}
    ViewValue(std::int64_t number) : value_(std::to_string(number)) {}
    ViewValue(std::uint64_t number) : value_(std::to_string(number)) {}
    ViewValue(int number) : value_(std::to_string(number)) {}
    ViewValue(List list) : value_(std::move(list)) {}
    ViewValue(Object object) : value_(std::move(object)) {}
    // Out of line: inlined copies of the variant make GCC 12 warn about its flag alternative.
    ViewValue(const ViewValue&);
    ViewValue(ViewValue&&) noexcept;
    ViewValue& operator=(const ViewValue&);
    ViewValue& operator=(ViewValue&&) noexcept;
    ~ViewValue();

    const Variant& value() const { return value_; }
    bool operator==(const ViewValue& other) const;
    bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }

private:
    Variant value_;
};

/// The named values a template receives.
using ViewValues = ViewValue::Object;

}  // namespace mvc
