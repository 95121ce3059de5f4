/*
 * Checks a course: name, code and SKS must each pass the required check.
 */
#include "models/matkul.hpp"

namespace models {

void MataKuliah::Validate(mvc::Validation& v) const {
    v.Required(Nama, "Nama tidak boleh kosong");
    v.Required(Kode, "Kode mata kuliah tidak boleh kosong");
    v.Required(SKS, "SKS tidak boleh kosong");
}

}  // namespace models
