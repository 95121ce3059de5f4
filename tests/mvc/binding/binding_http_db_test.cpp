// Argument binding seen from outside, through the two answer-choice actions: the listing shows which
// ID_soal was bound, the insert stores the bound record fields under the bound ID_soal.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/server_with_db.hpp"

namespace {

using testing_support::HttpReply;
using testing_support::Request;
using testing_support::ScratchDb;
using testing_support::ServerWithDb;

// kCreated and kInvalid are the reply bodies the create action gives when it stores a choice and
// when validation rejects it; the rows pair kInvalid with nothing stored.
constexpr const char* kForm = "application/x-www-form-urlencoded";
constexpr const char* kCreated = "Data pilihan berhasil ditambahkan";
constexpr const char* kInvalid = "Validasi gagal";
// An empty content type, for requests whose body should carry no values.
constexpr const char* kNoContentType = "";
// Small enough that a padded body crosses it, large enough for every other body of this file.
constexpr std::size_t kBodyLimit = 512;
// Sets the three record fields under the pilihan. prefix, with both flags 1, so the record passes
// validation. ID_soal is left out so each test supplies it from the query, path or body under
// test.
constexpr const char* kValidChoice = "pilihan.Pilihan=Jakarta&pilihan.IsTrue=1&pilihan.IgnoreCase=1";

// Routes added to the sample's own, to reach the actions without a path value or with a fixed one.
constexpr const char* kExtraRoutes =
    "\nGET     /t/query                                PilihanJawaban.Index\n"
    "POST    /t/create                               PilihanJawaban.Create\n"
    "GET     /t/fixed/:ID_soal                       PilihanJawaban.Index(5)\n";

// One choice stored under each of these questions, so that a listing names the bound ID_soal.
constexpr const char* kSeed =
    "INSERT INTO pilihan_jawaban (ID_soal, pilihan, isTrue, ignoreCase) VALUES "
    "(0, 's', 1, 1), (3, 's', 1, 1), (4, 's', 1, 1), (5, 's', 1, 1), (7, 's', 1, 1), (9, 's', 1, 1), "
    "(12, 's', 1, 1), (9223372036854775807, 's', 1, 1)";

// One multipart part; a non-empty filename turns it into a file part with a text/plain content
// type.
struct Part {
    std::string name;
    std::string value;
    std::string filename;  // empty: a value part
};

// Has to match the boundary parameter of the request's content type; rows with another boundary or
// none show the body then goes unparsed.
constexpr const char* kBoundary = "b0undary";

// Each part opens with --boundary, its headers, a blank line, then the value and CRLF, and the
// closing --boundary-- ends the body. For example, {"ID_soal","9",""} yields --b0undary, the
// Content-Disposition line with name="ID_soal", an empty line, then 9.
std::string Multipart(const std::vector<Part>& parts) {
    std::string body;
    for (const auto& part : parts) {
        body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + part.name + "\"";
        if (!part.filename.empty()) body += "; filename=\"" + part.filename + "\"\r\nContent-Type: text/plain";
        body += "\r\n\r\n" + part.value + "\r\n";
    }
    return body + "--" + kBoundary + "--\r\n";
}

// One scratch database and one server serve the whole suite, kept in static members; each test
// clears the choices table and seeds it itself.
class BindingHttpTest : public ::testing::Test {
protected:
    // Without a test database db_ stays null and every test skips in SetUp. The server is started
    // with http.maxrequestsize set to kBodyLimit and the extra routes appended to the sample's
    // own.
    static void SetUpTestSuite() {
        if (!ScratchDb::Available()) return;
        db_ = std::make_unique<ScratchDb>();
        server_ = std::make_unique<ServerWithDb>(db_->Dsn(),
                                                 std::map<std::string, std::string>{
                                                     {"http.maxrequestsize", std::to_string(kBodyLimit)}},
                                                 kExtraRoutes);
    }
    // The server is reset before the database it was started with.
    static void TearDownTestSuite() {
        server_.reset();
        db_.reset();
    }
    // The skip must come before server_ is used, because server_ is never created when no database
    // is available. Clearing the table here keeps each test's stored rows its own.
    void SetUp() override {
        if (!db_) GTEST_SKIP() << "no test database (run through scripts/test.sh)";
        ASSERT_TRUE(server_->Started());
        db_->Run("DELETE FROM pilihan_jawaban");
    }

    // Forwards to the shared server; an empty content_type stands for requests sent with no form
    // type.
    static HttpReply Send(const std::string& method, const std::string& target, const std::string& content_type,
                          const std::string& body) {
        return server_->Send(method, target, content_type, body);
    }

    // The ID_soal that a listing answer was read with: its rows' ID_soal, "none" for [], or the
    // answer itself when it is not a listing.
    static std::string Bound(const HttpReply& reply) {
        // "[]" means no choice is stored under the bound ID, as for a bound -3, and is reported as
        // none.
        if (reply.body == "[]") return "none";
        const std::string key = R"("ID_soal":)";
        auto at = reply.body.find(key);
        // A reply that is not a non-empty listing, or lacks the key, is returned whole with a
        // prefix so the failure shows what came back.
        if (reply.body.rfind("[{", 0) != 0 || at == std::string::npos) return "answer: " + reply.body;
        at += key.size();
        // Reads the digits right after the key, up to the first non-digit. For
        // [{"ID":1,"ID_soal":12,...}] it gives "12". Only the first row is read, which is enough
        // because the seed stores one choice per ID_soal.
        return reply.body.substr(at, reply.body.find_first_not_of("0123456789", at) - at);
    }

    // Every stored choice as "ID_soal,pilihan,isTrue,ignoreCase", ";"-separated, in insert order.
    static std::string Stored() {
        // GROUP_CONCAT ordered by ID joins the rows with ";", each row's columns joined with ","
        // by CONCAT_WS. On an empty table the aggregate is NULL and COALESCE turns it into "", so
        // "" means nothing was stored.
        auto row = db_->Open().QueryRow<std::string>(
            "SELECT COALESCE(GROUP_CONCAT(CONCAT_WS(',', ID_soal, pilihan, isTrue, ignoreCase) ORDER BY ID "
            "SEPARATOR ';'), '') FROM pilihan_jawaban");
        // "no row" marks a query that returned no row at all, which keeps it distinct from an
        // empty table.
        return row ? std::get<0>(*row) : "no row";
    }

    // Static inline members shared by every test of the suite, created once in SetUpTestSuite.
    static inline std::unique_ptr<ScratchDb> db_;
    static inline std::unique_ptr<ServerWithDb> server_;
};

// Binding order: a fixed argument in the route, as in Index(5), beats the path value, which beats
// the query. Query names match only in exact case. With no value the argument is 0, and 0 is
// seeded, so the listing shows "0" rather than none.
TEST_F(BindingHttpTest, ScalarArgumentTakesFixedThenPathThenQueryValue) {
    db_->Run(kSeed);
    struct Row {
        const char* name;
        const char* target;
        const char* bound;
    } rows[] = {
        {"query value", "/t/query?ID_soal=12", "12"},
        {"no value", "/t/query", "0"},
        {"other names ignored", "/t/query?id_soal=12&ID_SOAL=3", "0"},
        {"path value", "/api/pilihan/12", "12"},
        {"path wins over query", "/api/pilihan/12?ID_soal=3", "12"},
        {"fixed argument wins over path and query", "/t/fixed/12?ID_soal=3", "5"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto reply = Send("GET", row.target, kNoContentType, "");
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(Bound(reply), row.bound);
    }
}

// Accepted forms are an optional plus, leading zeros, a minus, and values up to the signed 64-bit
// maximum. A fraction, letters, hex, an empty value, surrounding blanks, a doubled sign or
// anything beyond the maximum binds 0. With repeated names only the first value counts, so an
// unreadable first value gives 0 even when the second is valid.
TEST_F(BindingHttpTest, IntegerArgumentReadsADecimalWithinSixtyFourBitsElseZero) {
    db_->Run(kSeed);
    struct Row {
        const char* query;
        const char* bound;
    } rows[] = {
        {"ID_soal=12", "12"},
        {"ID_soal=%2B7", "7"},  // "+7"
        {"ID_soal=007", "7"},
        {"ID_soal=9223372036854775807", "9223372036854775807"},
        {"ID_soal=-3", "none"},  // bound as -3: no choice is stored under it
        {"ID_soal=7.0", "0"},
        {"ID_soal=x", "0"},
        {"ID_soal=7x", "0"},
        {"ID_soal=0x10", "0"},
        {"ID_soal=", "0"},
        {"ID_soal=%207", "0"},
        {"ID_soal=7%20", "0"},
        {"ID_soal=%2B-7", "0"},
        {"ID_soal=9223372036854775808", "0"},
        {"ID_soal=99999999999999999999", "0"},
        {"ID_soal=3&ID_soal=4", "3"},
        {"ID_soal=x&ID_soal=4", "0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.query);
        EXPECT_EQ(Bound(Send("GET", std::string("/t/query?") + row.query, kNoContentType, "")), row.bound);
    }
}

// The body's ID_soal=9 is used only when neither the query nor the path gives one.
TEST_F(BindingHttpTest, FormBodyValueBindsButLosesToQueryAndPath) {
    struct Row {
        const char* name;
        const char* target;
        const char* stored;
    } rows[] = {
        {"form body alone", "/t/create", "9,Jakarta,1,1"},
        {"query wins over form body", "/t/create?ID_soal=12", "12,Jakarta,1,1"},
        {"path wins over form body and query", "/api/pilihan/7?ID_soal=12", "7,Jakarta,1,1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        db_->Run("DELETE FROM pilihan_jawaban");
        // The body always carries ID_soal=9, so the stored ID_soal shows which source won.
        auto reply = Send("POST", row.target, kForm, std::string("ID_soal=9&") + kValidChoice);
        EXPECT_EQ(reply.body, kCreated);
        EXPECT_EQ(Stored(), row.stored);
    }
}

// The form type matches in any case and with parameters after a semicolon, even with a blank
// before it. With no content type, another type, or a longer name merely starting with the form
// type, the body is left unread. The record then stays zero, fails validation and nothing is
// stored. The stored ID_soal is 0 because no value is given.
TEST_F(BindingHttpTest, FormBodyIsReadOnlyUnderItsContentTypeAndForBodyMethods) {
    struct Row {
        const char* content_type;
        const char* answer;
        const char* stored;
    } rows[] = {
        {kForm, kCreated, "0,Jakarta,1,1"},
        {"Application/X-WWW-Form-Urlencoded ; charset=utf-8", kCreated, "0,Jakarta,1,1"},
        {kNoContentType, kInvalid, ""},
        {"text/plain", kInvalid, ""},
        {"application/x-www-form-urlencodedx", kInvalid, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.content_type);
        db_->Run("DELETE FROM pilihan_jawaban");
        auto reply = Send("POST", "/t/create", row.content_type, kValidChoice);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, row.answer);
        EXPECT_EQ(Stored(), row.stored);
    }

    // A GET takes no values from its body, whatever its content type; the query still counts.
    db_->Run(kSeed);
    // With a GET the body's ID_soal=9 is ignored under both content types: the first request binds
    // 0, the second the query's 12.
    for (const char* content_type : {kForm, kNoContentType}) {
        SCOPED_TRACE(content_type);
        EXPECT_EQ(Bound(Send("GET", "/t/query", content_type, "ID_soal=9")), "0");
        EXPECT_EQ(Bound(Send("GET", "/t/query?ID_soal=12", content_type, "ID_soal=9")), "12");
    }
}

// Multipart value parts bind like form fields, and "on" sets a flag. A file part is no value:
// under ID_soal it leaves the argument 0, and under pilihan.Pilihan it leaves the text empty so
// validation fails. A wrong or missing boundary leaves the body unparsed.
TEST_F(BindingHttpTest, MultipartValuePartsBindAndFilePartsDoNot) {
    const std::vector<Part> choice = {
        {"pilihan.Pilihan", "Jakarta", ""}, {"pilihan.IsTrue", "1", ""}, {"pilihan.IgnoreCase", "on", ""}};
    // Puts the extra parts before the three choice parts, so each row varies only what it adds.
    auto with = [&](std::vector<Part> extra) {
        extra.insert(extra.end(), choice.begin(), choice.end());
        return Multipart(extra);
    };
    const std::string multipart = std::string("multipart/form-data; boundary=") + kBoundary;
    struct Row {
        const char* name;
        const char* target;
        std::string content_type;
        std::string body;
        const char* answer;
        const char* stored;
    } rows[] = {
        {"value parts", "/t/create", multipart, with({{"ID_soal", "9", ""}}), kCreated, "9,Jakarta,1,1"},
        {"query wins over a value part", "/t/create?ID_soal=12", multipart, with({{"ID_soal", "9", ""}}), kCreated,
         "12,Jakarta,1,1"},
        {"a file part is no value", "/t/create", multipart, with({{"ID_soal", "9", "id.txt"}}), kCreated,
         "0,Jakarta,1,1"},
        {"file parts fill no field", "/t/create?ID_soal=12", multipart,
         Multipart({{"pilihan.Pilihan", "Jakarta", "p.txt"}, {"pilihan.IsTrue", "1", ""},
                    {"pilihan.IgnoreCase", "1", ""}}),
         kInvalid, ""},
        {"another boundary", "/t/create?ID_soal=12", "multipart/form-data; boundary=other",
         with({{"ID_soal", "9", ""}}), kInvalid, ""},
        {"no boundary", "/t/create?ID_soal=12", "multipart/form-data", with({{"ID_soal", "9", ""}}), kInvalid, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Keeps every body within the size limit, so these rows test multipart parsing rather than
        // the limit.
        ASSERT_LE(row.body.size(), kBodyLimit);
        db_->Run("DELETE FROM pilihan_jawaban");
        auto reply = Send("POST", row.target, row.content_type, row.body);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, row.answer);
        EXPECT_EQ(Stored(), row.stored);
    }
}

// A JSON body fills only the record's fields; its ID_soal member never reaches the scalar, which
// comes from the path or query or else stays 0. text/json and any letter case are accepted. Query
// pilihan.* fields neither override nor complete the record. A form-shaped or empty body, or
// application/jsonx, leaves the record zero and invalid.
TEST_F(BindingHttpTest, JsonBodyFillsTheRecordAndNeverTheScalarArgument) {
    const std::string choice = R"({"Pilihan":"Bandung","IsTrue":true,"IgnoreCase":true,"ID_soal":5})";
    struct Row {
        const char* name;
        const char* content_type;
        const char* target;
        std::string body;
        const char* answer;
        const char* stored;
    } rows[] = {
        {"path value", "application/json", "/api/pilihan/7", choice, kCreated, "7,Bandung,1,1"},
        {"query value, charset parameter", "application/json; charset=utf-8", "/t/create?ID_soal=12", choice, kCreated,
         "12,Bandung,1,1"},
        {"no value: the member does not bind", "text/json", "/t/create", choice, kCreated, "0,Bandung,1,1"},
        {"upper-case type", "APPLICATION/JSON", "/t/create?ID_soal=12", choice, kCreated, "12,Bandung,1,1"},
        {"query does not fill record fields", "application/json",
         "/t/create?ID_soal=12&pilihan.Pilihan=Query&pilihan.IsTrue=1&pilihan.IgnoreCase=1",
         R"({"Pilihan":"Body","IsTrue":true,"IgnoreCase":true})", kCreated, "12,Body,1,1"},
        {"query does not complete the record", "application/json",
         "/t/create?ID_soal=12&pilihan.IsTrue=1&pilihan.IgnoreCase=1", R"({"Pilihan":"Body"})", kInvalid, ""},
        {"the body is no form", "application/json", "/t/create?ID_soal=12", kValidChoice, kInvalid, ""},
        {"empty body", "application/json", "/t/create?ID_soal=12", "", kInvalid, ""},
        {"not a JSON type", "application/jsonx", "/t/create?ID_soal=12", choice, kInvalid, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        db_->Run("DELETE FROM pilihan_jawaban");
        auto reply = Send("POST", row.target, row.content_type, row.body);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, row.answer);
        EXPECT_EQ(Stored(), row.stored);
    }
}

// A body of exactly kBodyLimit bytes is read and stored. One byte more is not read, yet the reply
// is still status 200 with the validation message.
TEST_F(BindingHttpTest, BodiesOverTheRequestSizeLimitAreNotRead) {
    struct Row {
        const char* name;
        const char* content_type;
        std::string before_padding, after_padding;
        const char* stored_when_fitting;
    } rows[] = {
        {"JSON", "application/json", R"({"Pilihan":"Bandung","IsTrue":true,"IgnoreCase":true,"Pad":")", "\"}",
         "12,Bandung,1,1"},
        {"urlencoded", kForm, std::string(kValidChoice) + "&pad=", "", "12,Jakarta,1,1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Fills with 'x' between the prefix and suffix so the body is exactly size bytes, which
        // needs size to be at least their combined length. For the form row, the pad value gets
        // size minus the length of kValidChoice plus "&pad=".
        auto padded = [&](std::size_t size) {
            return row.before_padding + std::string(size - row.before_padding.size() - row.after_padding.size(), 'x') +
                   row.after_padding;
        };
        db_->Run("DELETE FROM pilihan_jawaban");
        EXPECT_EQ(Send("POST", "/t/create?ID_soal=12", row.content_type, padded(kBodyLimit)).body, kCreated);
        EXPECT_EQ(Stored(), row.stored_when_fitting);

        // One byte more: the body is not read, so the record stays all zero.
        db_->Run("DELETE FROM pilihan_jawaban");
        auto reply = Send("POST", "/t/create?ID_soal=12", row.content_type, padded(kBodyLimit + 1));
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, kInvalid);
        EXPECT_EQ(Stored(), "");
    }
}

// Field names, the pilihan. prefix included, match only in exact case, and names without the
// prefix bind nothing. Of repeated fields the first wins (A, not B). "+" and %20 decode to blanks
// that are kept, storing " A ". Unknown names are ignored.
TEST_F(BindingHttpTest, RecordFieldNamesMatchExactlyAndTextsKeepTheirBlanks) {
    struct Row {
        const char* body;
        const char* answer;
        const char* stored;
    } rows[] = {
        {"pilihan.Pilihan=A&pilihan.IsTrue=1&pilihan.IgnoreCase=1", kCreated, "12,A,1,1"},
        {"pilihan.pilihan=A&pilihan.IsTrue=1&pilihan.IgnoreCase=1", kInvalid, ""},
        {"pilihan.PILIHAN=A&pilihan.IsTrue=1&pilihan.IgnoreCase=1", kInvalid, ""},
        {"Pilihan.Pilihan=A&Pilihan.IsTrue=1&Pilihan.IgnoreCase=1", kInvalid, ""},
        {"pilihan.Pilihan=A&pilihan.istrue=1&pilihan.IgnoreCase=1", kInvalid, ""},
        {"pilihanPilihan=A&pilihan.IsTrue=1&pilihan.IgnoreCase=1", kInvalid, ""},
        {"Pilihan=A&IsTrue=1&IgnoreCase=1", kInvalid, ""},
        {"pilihan.Pilihan=A&pilihan.Pilihan=B&pilihan.IsTrue=1&pilihan.IgnoreCase=1", kCreated, "12,A,1,1"},
        {"pilihan.Pilihan=+A%20&pilihan.IsTrue=1&pilihan.IgnoreCase=1", kCreated, "12, A ,1,1"},
        {"pilihan.Unknown=1&pilihan.Pilihan=A&pilihan.IsTrue=1&pilihan.IgnoreCase=1", kCreated, "12,A,1,1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        db_->Run("DELETE FROM pilihan_jawaban");
        EXPECT_EQ(Send("POST", "/t/create?ID_soal=12", kForm, row.body).body, row.answer);
        EXPECT_EQ(Stored(), row.stored);
    }
}

// A flag is false only for off in any case, false even with surrounding blanks (+false+ decodes to
// " false "), 0, 0.0, f, F, an empty value or a missing field. Any other text, "no" and "2"
// included, is true. IgnoreCase must be true to pass validation, so false rows are rejected and
// store nothing.
TEST_F(BindingHttpTest, FlagIsFalseOnlyForItsFalseTexts) {
    struct Row {
        const char* field;  // "" leaves the flag out
        bool bound;
    } rows[] = {
        {"&pilihan.IgnoreCase=no", true},      {"&pilihan.IgnoreCase=1", true},
        {"&pilihan.IgnoreCase=yes", true},     {"&pilihan.IgnoreCase=x", true},
        {"&pilihan.IgnoreCase=2", true},       {"&pilihan.IgnoreCase=TRUE", true},
        {"&pilihan.IgnoreCase=off", false},    {"&pilihan.IgnoreCase=OFF", false},
        {"&pilihan.IgnoreCase=+false+", false}, {"&pilihan.IgnoreCase=0", false},
        {"&pilihan.IgnoreCase=0.0", false},    {"&pilihan.IgnoreCase=f", false},
        {"&pilihan.IgnoreCase=F", false},      {"&pilihan.IgnoreCase=", false},
        {"", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.field);
        db_->Run("DELETE FROM pilihan_jawaban");
        auto reply =
            Send("POST", "/t/create?ID_soal=12", kForm, std::string("pilihan.Pilihan=A&pilihan.IsTrue=1") + row.field);
        EXPECT_EQ(reply.body, row.bound ? kCreated : kInvalid);
        EXPECT_EQ(Stored(), row.bound ? "12,A,1,1" : "");
    }
}

}  // namespace
