// Fuzzes "a=1&b=2" decoding and the form binding of records built from the decoded values:
// a question (nested records and a list of answer choices, with list indexes) under "soal" and
// a student under "mahasiswa", with the default binding options.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/common.hpp"
#include "models/mahasiswa.hpp"
#include "models/soal.hpp"
#include "mvc/binding/form_binding.hpp"
#include "mvc/params/params.hpp"

namespace {

// Percent-encodes every byte that is not unreserved, so that decoding gives `text` back.
std::string Encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    mvc::ValueMap values;
    const bool ok = mvc::ParseUrlEncoded(text, values);

    // Every decoded pair, encoded again, decodes to the same map.
    std::string encoded;
    std::size_t pairs = 0;
    for (const auto& [name, texts] : values) {
        for (const auto& value : texts) {
            if (!encoded.empty()) encoded += '&';
            encoded += Encode(name);
            encoded += '=';
            encoded += Encode(value);
            ++pairs;
        }
    }
    mvc::ValueMap again;
    FUZZ_CHECK(mvc::ParseUrlEncoded(encoded, again), encoded);
    FUZZ_CHECK(again == values, encoded);
    // A text without '%' always decodes.
    if (text.find('%') == std::string_view::npos) FUZZ_CHECK(ok);
    // No more pairs than '&'-separated parts.
    std::size_t parts = 1;
    for (char c : text) parts += c == '&';
    FUZZ_CHECK(pairs <= parts);

    const mvc::BindOptions options;
    models::Soal soal;
    mvc::BindValue(values, options, "soal", soal);
    FUZZ_CHECK(soal.PilihanJawaban.size() <= static_cast<std::size_t>(options.max_index) + 1 + pairs);
    models::Mahasiswa mahasiswa;
    mvc::BindValue(values, options, "mahasiswa", mahasiswa);

    // Binding reads the same merged map the server uses after Merge().
    mvc::Params params;
    params.form = values;
    params.Merge();
    FUZZ_CHECK(params.merged == values);
    models::Soal merged_soal;
    mvc::BindValue(params.merged, options, "soal", merged_soal);
    FUZZ_CHECK(merged_soal.PilihanJawaban.size() == soal.PilihanJawaban.size());
    return 0;
}
