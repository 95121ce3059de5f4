/*
 * Checks an answer choice: its text and both flags must each pass the required check.
 */
#include "models/pilihan_jawaban.hpp"

namespace models {

void PilihanJawaban::Validate(mvc::Validation& v) const {
    v.Required(Pilihan, "Pilihan tidak boleh kosong");
    v.Required(IsTrue, "Is True tidak boleh kosong");
    v.Required(IgnoreCase, "Ignore Case tidak boleh kosong");
}

}  // namespace models
