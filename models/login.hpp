/*
 * Declares the login record, just a username and a password with no ID, whose Fields() pairs both
 * members with their field names.
 */
#pragma once

#include <string>

#include "mvc/record/field.hpp"
#include "mvc/record/validation.hpp"

namespace models {

/// The administrator's credentials. Never written as JSON.
struct Login {
    std::string Username;
    std::string Password;

    // ArgTypeName returns this when a Login is an action argument.
    static constexpr std::string_view kRecordName = "Login";
    static constexpr auto Fields() {
        using mvc::F;
        return std::tuple{F<&Login::Username>("Username"), F<&Login::Password>("Password")};
    }
    void Validate(mvc::Validation& v) const;
};

}  // namespace models
