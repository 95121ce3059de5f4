// Texts sent as statement arguments reach the server, and come back, byte for byte.
//
// The connection's character set is utf8mb4, and what the server does with bytes that are not
// UTF-8 depends on where they go: a column of a utf8mb4 table refuses or changes them, while a
// literal that is only selected is kept as it is and sent back unconverted (the result character
// set is the connection's). So each value is checked three ways: as it comes back from `SELECT ?`,
// as `CAST(? AS BINARY)`, which no character set conversion touches, and through `HEX(?)` and
// `LENGTH(?)`, which the server computes from the value it parsed. The last two would catch a
// change that the escaping and the way back undo together; all must hold for every value.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mvc/db/handle.hpp"
#include "tests/support/scratch_db.hpp"

namespace {

using testing_support::ScratchDb;

std::string Hex(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    return out;
}

std::string Printable(const std::string& bytes) { return "0x" + Hex(bytes); }

// Byte strings made of the pieces that change how SQL text is read, bytes that are not UTF-8,
// valid multibyte characters, and any byte at all.
std::vector<std::string> NastyValues(std::uint32_t seed, std::size_t count) {
    static const std::vector<std::string> kPieces = {
        "'", "\"", "`", "\\", "\\'", "''", std::string(1, '\0'), "?", "??", "-- ", "--", "#", "/*", "*/", "/*!",
        "\n", "\r", "\t", "\x1a", "%", "_", ";", " OR 1=1", "\xff", "\xfe", "\xc0\x27", "\xbf\x5c", "\xc0\x80",
        "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80", "\xc3\xa9", "\xe2\x80\xa8", "\xf0\x9f\x98\x80", "a", "Z"};
    std::mt19937 random(seed);
    std::vector<std::string> values{"", std::string(1, '\0'), "\\", "'", "?", std::string("\0'\\\"?\xff", 6)};
    while (values.size() < count) {
        std::string value;
        const auto pieces = random() % 24;
        for (std::uint32_t k = 0; k < pieces; ++k) {
            if (random() % 4 == 0) {
                value += static_cast<char>(random() % 256);
            } else {
                value += kPieces[random() % kPieces.size()];
            }
        }
        values.push_back(std::move(value));
    }
    return values;
}

class StatementRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ScratchDb::Available()) GTEST_SKIP() << "no test database (run through scripts/test.sh)";
        scratch_ = std::make_unique<ScratchDb>();
    }
    std::unique_ptr<ScratchDb> scratch_;
};

TEST_F(StatementRoundTrip, RandomByteStringsComeBackUnchanged) {
    const std::uint32_t seed = 12;
    auto db = scratch_->Open();
    for (const auto& value : NastyValues(seed, 400)) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", value " + Printable(value));
        auto row = db.QueryRow<std::string, std::string, std::string, std::uint64_t>(
            "SELECT ?, CAST(? AS BINARY), HEX(?), LENGTH(?)", value, value, value, value);
        ASSERT_TRUE(row);
        EXPECT_EQ(Printable(std::get<0>(*row)), Printable(value));
        EXPECT_EQ(Printable(std::get<1>(*row)), Printable(value));
        EXPECT_EQ(std::get<2>(*row), Hex(value));
        EXPECT_EQ(std::get<3>(*row), value.size());
    }
}

TEST_F(StatementRoundTrip, ArgumentsAmongQuotesAndCommentsKeepTheirPlace) {
    auto db = scratch_->Open();
    for (const auto& value : NastyValues(7, 100)) {
        SCOPED_TRACE(Printable(value));
        // The "?" in quotes and comments are text; the literal beside "''" stays a literal of its
        // own, which the server joins to the empty one.
        auto row = db.QueryRow<std::string, std::string, std::string, std::string>(
            "SELECT '?', ?'', \"?\" /* ? */, ''? -- ?\n", value, value);
        ASSERT_TRUE(row);
        EXPECT_EQ(std::get<0>(*row), "?");
        EXPECT_EQ(Printable(std::get<1>(*row)), Printable(value));
        EXPECT_EQ(std::get<2>(*row), "?");
        EXPECT_EQ(Printable(std::get<3>(*row)), Printable(value));
    }
}

}  // namespace
