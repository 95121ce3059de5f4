/*
 * Checks login credentials: username and password must each pass the required check.
 */
#include "models/login.hpp"

namespace models {

void Login::Validate(mvc::Validation& v) const {
    v.Required(Username, "Username tidak boleh kosong");
    v.Required(Password, "Password tidak boleh kosong");
}

}  // namespace models
