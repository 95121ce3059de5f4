/*
 * Checks a learning material: its name must pass the required check.
 */
#include "models/materi.hpp"

namespace models {

void Materi::Validate(mvc::Validation& v) const { v.Required(Nama, "Nama tidak boleh kosong"); }

}  // namespace models
