/*
 * Defines ViewValue's copy, move, assignment and destructor as defaults out of line, and equality
 * as equality of the held variants, alternative and value alike.
 */
#include "mvc/view/view_value.hpp"

namespace mvc {

ViewValue::ViewValue(const ViewValue&) = default;
ViewValue::ViewValue(ViewValue&&) noexcept = default;
ViewValue& ViewValue::operator=(const ViewValue&) = default;
ViewValue& ViewValue::operator=(ViewValue&&) noexcept = default;
ViewValue::~ViewValue() = default;

bool ViewValue::operator==(const ViewValue& other) const { return value_ == other.value_; }

}  // namespace mvc
