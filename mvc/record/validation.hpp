#pragma once

#include <string>
#include <vector>

#include "mvc/record/field.hpp"

namespace mvc {

/// One failed rule: the failing field's key (may be empty) and the message.
struct ValidationError {
    std::string key;
    std::string message;
};

/// The per-request list of validation errors.
class Validation {
public:
    void Add(std::string key, std::string message) { errors_.push_back({std::move(key), std::move(message)}); }
    bool HasErrors() const { return !errors_.empty(); }
    /// The required rule: adds `message` (with an empty key) when `value` is its type's zero
    /// (0, false, "", an empty list, a record whose fields are all zero).
    template <class T>
    void Required(const T& value, std::string message) {
        if (IsZero(value)) Add({}, std::move(message));
    }
    const std::vector<ValidationError>& Errors() const { return errors_; }
    /// Asks for the errors to survive into the next request (through the errors cookie).
    void Keep() { keep_ = true; }
    bool Kept() const { return keep_; }

private:
    std::vector<ValidationError> errors_;
    bool keep_ = false;
};

}  // namespace mvc
