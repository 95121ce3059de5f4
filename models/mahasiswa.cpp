/*
 * Checks a student: name and e-mail must each pass the required check.
 */
#include "models/mahasiswa.hpp"

namespace models {

void Mahasiswa::Validate(mvc::Validation& v) const {
    v.Required(Nama, "Nama tidak boleh kosong");
    v.Required(Email, "Email tidak boleh kosong");
}

}  // namespace models
