/*
 * Checks a question. Inside the method, Soal names the text member, which is checked together with
 * Kesulitan.
 */
#include "models/soal.hpp"

namespace models {

void Soal::Validate(mvc::Validation& v) const {
    v.Required(Soal, "Soal tidak boleh kosong");
    v.Required(Kesulitan, "Kesulitan tidak boleh kosong");
}

}  // namespace models
