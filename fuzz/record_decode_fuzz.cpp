// Fuzzes the decoding of JSON bodies into every record type and checks that the records' JSON
// form is a fixed point: writing a decoded record, decoding that text and writing again gives
// the same text (number, flag, text, instant and list fields all survive the trip).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/common.hpp"
#include "models/jenis_soal.hpp"
#include "models/leaderboard.hpp"
#include "models/login.hpp"
#include "models/mahasiswa.hpp"
#include "models/materi.hpp"
#include "models/matkul.hpp"
#include "models/pilihan_jawaban.hpp"
#include "models/room.hpp"
#include "models/soal.hpp"
#include "mvc/json/writer.hpp"
#include "mvc/record/json_decode.hpp"
#include "mvc/record/json_form.hpp"

namespace {

template <class R>
std::string Write(const R& record) {
    std::string out;
    mvc::json::Writer writer(out);
    mvc::WriteJson(writer, record);
    return out;
}

template <class R>
void RoundTrip(std::string_view text) {
    const auto first = Write(mvc::DecodeRecord<R>(text));
    const auto second = Write(mvc::DecodeRecord<R>(first));
    if (first != second) {
        fuzz::Fail("the written record does not decode to itself", first + "\n  " + second);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RoundTrip<models::Soal>(text);
    RoundTrip<models::PilihanJawaban>(text);
    RoundTrip<models::Leaderboard>(text);
    RoundTrip<models::Mahasiswa>(text);
    RoundTrip<models::Materi>(text);
    RoundTrip<models::MataKuliah>(text);
    RoundTrip<models::JenisSoal>(text);
    RoundTrip<models::Room>(text);
    RoundTrip<models::Login>(text);
    return 0;
}
