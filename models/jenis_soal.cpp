/*
 * Checks a question type: its name must pass the required check.
 */
#include "models/jenis_soal.hpp"

namespace models {

void JenisSoal::Validate(mvc::Validation& v) const { v.Required(Nama, "Nama tidak boleh kosong"); }

}  // namespace models
