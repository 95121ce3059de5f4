/*
 * Checks the multipart/form-data body parser and the boundary reader against hand-built bodies.
 * Small helpers build parts and bodies with "\r\n" line ends around the boundary "XyZ". Each test
 * passes a body, a boundary and a memory limit for file content to ParseMultipart, then checks the
 * form values and uploaded files it fills. Through the MultipartFiles fixture, tests also count
 * the files left in the temporary directory where oversized uploads are written. Whenever a parse
 * fails, the tests expect both outputs to be emptied and no temporary file to remain.
 */
#include "mvc/params/multipart.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/mvc/support/temp_dir.hpp"

namespace mvc {
namespace {

using FileMap = std::map<std::string, std::vector<UploadedFile>, std::less<>>;

// Used by Body and by every hand-written body, so each delimiter line reads "--XyZ".
constexpr std::string_view kBoundary = "XyZ";

// The blank line "\r\n\r\n" ends the headers and the content follows as is. No line end is added
// after it, because Body puts the "\r\n" in front of the next delimiter.
std::string ValuePart(std::string_view name, std::string_view content) {
    return "Content-Disposition: form-data; name=\"" + std::string(name) + "\"\r\n\r\n" + std::string(content);
}

// A Content-Type header is always written here. The parser's type for a part with no Content-Type
// is therefore only exercised by hand-written parts.
std::string FilePart(std::string_view name, std::string_view file_name, std::string_view content,
                     std::string_view type = "application/octet-stream") {
    return "Content-Disposition: form-data; name=\"" + std::string(name) + "\"; filename=\"" +
           std::string(file_name) + "\"\r\nContent-Type: " + std::string(type) + "\r\n\r\n" + std::string(content);
}

// "--XyZ\r\n" part "\r\n--XyZ\r\n" part ... "\r\n--XyZ--\r\n"
std::string Body(const std::vector<std::string>& parts) {
    // For example, Body({"a"}) gives "--XyZ\r\na\r\n--XyZ--\r\n". The "\r\n" after each part
    // belongs to the delimiter that follows, so the part's content ends just before it.
    std::string body;
    for (const auto& part : parts) body += "--" + std::string(kBoundary) + "\r\n" + part + "\r\n";
    return body + "--" + std::string(kBoundary) + "--\r\n";
}

// Reads in binary mode so zero bytes and "\r\n" compare exactly with the uploaded content.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Points the system's temporary directory (TMPDIR) at a fresh directory for one test, so that
// the files the parser writes, and those it leaves behind, can be counted.
class MultipartFiles : public ::testing::Test {
protected:
    // Any existing TMPDIR is saved before it is overwritten (the last argument 1 forces the
    // overwrite), so TearDown can put it back.
    void SetUp() override {
        if (const char* old = std::getenv("TMPDIR")) old_tmpdir_ = old;
        setenv("TMPDIR", dir_.Path().c_str(), 1);
    }
    // Unsets TMPDIR when it was absent at the start, so later tests see the environment as it was.
    void TearDown() override {
        if (old_tmpdir_) {
            setenv("TMPDIR", old_tmpdir_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    // dir_ starts empty, so this count is exactly the number of files the parser wrote and did not
    // remove.
    std::size_t FilesInTemp() const {
        const std::filesystem::directory_iterator files(dir_.Path());
        return static_cast<std::size_t>(std::distance(begin(files), end(files)));
    }

    test::TempDir dir_;
    // Empty when TMPDIR was unset before the test.
    std::optional<std::string> old_tmpdir_;
};

// Every row must parse with a 1024-byte limit, give exactly the expected values and produce no
// files. The rows show these rules: "--XyZ" not preceded by a line end is content, quoted names
// lose their backslash escapes, and header names, "form-data" and "name" match in any case. A
// folded header continues on a line starting with a blank, and text before the first delimiter or
// after the closing one is skipped.
TEST(Multipart, ValuePartsBecomeFormValuesInOrder) {
    struct Row {
        std::string_view name;
        std::string body;
        ValueMap expected;
    };
    const Row rows[] = {
        {"one value", Body({ValuePart("nama", "Budi")}), {{"nama", {"Budi"}}}},
        {"repeated name", Body({ValuePart("x", "1"), ValuePart("y", "2"), ValuePart("x", "3")}),
         {{"x", {"1", "3"}}, {"y", {"2"}}}},
        {"empty value", Body({ValuePart("x", "")}), {{"x", {""}}}},
        {"line ends and dashes inside", Body({ValuePart("x", "a\r\nb\r\n--X--XyZ\r\n-XyZ\r\n")}),
         {{"x", {"a\r\nb\r\n--X--XyZ\r\n-XyZ\r\n"}}}},
        {"binary content", Body({ValuePart("x", std::string("\0\xff\r\n", 4))}), {{"x", {std::string("\0\xff\r\n", 4)}}}},
        {"quoted name with escapes", Body({ValuePart(R"(a\"b\\c)", "v")}), {{R"(a"b\c)", {"v"}}}},
        {"dotted and indexed names", Body({ValuePart("soal.PilihanJawaban[0].Pilihan", "4")}),
         {{"soal.PilihanJawaban[0].Pilihan", {"4"}}}},
        {"bare token name, header names in any case",
         Body({"content-disposition: Form-Data; NAME=x; other=\"y\"\r\nCONTENT-TYPE: text/plain\r\n\r\nv"}),
         {{"x", {"v"}}}},
        {"blanks around parameters", Body({"Content-Disposition:form-data ;  name = \"x\" ;\r\n\r\nv"}),
         {{"x", {"v"}}}},
        {"folded header line", Body({"Content-Disposition: form-data;\r\n name=\"x\"\r\n\r\nv"}), {{"x", {"v"}}}},
        {"other headers ignored", Body({"X-Other: 1\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\nv"}),
         {{"x", {"v"}}}},
        {"preamble and epilogue ignored",
         "preamble\r\n--XyZ\r\n" + ValuePart("x", "v") + "\r\n--XyZ--\r\nepilogue\r\n--XyZ\r\nnot a part",
         {{"x", {"v"}}}},
        {"blanks after a delimiter", "--XyZ \t\r\n" + ValuePart("x", "v") + "\r\n--XyZ\t\r\n" + ValuePart("y", "w") +
                                         "\r\n--XyZ--",
         {{"x", {"v"}}, {"y", {"w"}}}},
        {"closing delimiter only", "--XyZ--", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ValueMap form;
        FileMap files;
        EXPECT_TRUE(ParseMultipart(row.body, kBoundary, 1024, form, files));
        EXPECT_EQ(form, row.expected);
        EXPECT_TRUE(files.empty());
    }
}

// A successful parse replaces what form and files held; the "old" entries do not survive.
TEST(Multipart, ReplacesWhatTheOutputsHeld) {
    ValueMap form{{"old", {"1"}}};
    FileMap files{{"old", {UploadedFile{}}}};
    ASSERT_TRUE(ParseMultipart(Body({ValuePart("x", "v")}), kBoundary, 1024, form, files));
    EXPECT_EQ(form, (ValueMap{{"x", {"v"}}}));
    EXPECT_TRUE(files.empty());
}

// All four file parts fit in 1024 bytes, so each keeps its content in memory with an empty
// temporary_path. A filename parameter makes a part a file even when the filename is empty. A file
// part without Content-Type comes back as "text/plain", and the two "up" parts keep their order.
TEST_F(MultipartFiles, SmallFilesStayInMemory) {
    ValueMap form;
    FileMap files;
    ASSERT_TRUE(ParseMultipart(Body({FilePart("up", "a.txt", "hello", "text/markdown"), ValuePart("nama", "Budi"),
                                     FilePart("up", "b.bin", std::string("\0\1", 2)),
                                     "Content-Disposition: form-data; name=\"plain\"; filename=\"c.txt\"\r\n\r\nc",
                                     FilePart("empty", "", "")}),
                               kBoundary, 1024, form, files));
    EXPECT_EQ(form, (ValueMap{{"nama", {"Budi"}}}));
    struct Expected {
        std::string name;
        std::size_t index;
        std::string file_name, content_type, content;
    };
    const Expected rows[] = {
        {"up", 0, "a.txt", "text/markdown", "hello"},
        {"up", 1, "b.bin", "application/octet-stream", std::string("\0\1", 2)},
        {"plain", 0, "c.txt", "text/plain", "c"},
        {"empty", 0, "", "application/octet-stream", ""},
    };
    // The three names are "up", "plain" and "empty"; "nama" has no filename, so it goes to form
    // instead.
    ASSERT_EQ(files.size(), 3u);
    ASSERT_EQ(files["up"].size(), 2u);
    for (const Expected& row : rows) {
        SCOPED_TRACE(row.name + "[" + std::to_string(row.index) + "]");
        // Checks the index before reading so a short vector fails the row instead of reading out
        // of range.
        ASSERT_LT(row.index, files[row.name].size());
        const UploadedFile& file = files[row.name][row.index];
        EXPECT_EQ(file.file_name, row.file_name);
        EXPECT_EQ(file.content_type, row.content_type);
        EXPECT_EQ(file.content, row.content);
        EXPECT_TRUE(file.temporary_path.empty());
    }
    EXPECT_EQ(FilesInTemp(), 0u);
}

TEST_F(MultipartFiles, FilesBeyondTheMemoryLimitGoToTemporaryFiles) {
    // Limit 5: "abc" fits (3 held), "defgh" would make 8 and is written out, "xy" makes 5 and fits.
    ValueMap form;
    FileMap files;
    ASSERT_TRUE(ParseMultipart(Body({FilePart("f", "1", "abc"), FilePart("f", "2", "defgh"), FilePart("f", "3", "xy"),
                                     ValuePart("v", "a value longer than the limit")}),
                               kBoundary, 5, form, files));
    // The 29-byte value is kept although it exceeds 5, so the limit counts file content only,
    // summed across files.
    EXPECT_EQ(form, (ValueMap{{"v", {"a value longer than the limit"}}}));
    ASSERT_EQ(files["f"].size(), 3u);
    const auto& kept = files["f"];
    EXPECT_EQ(kept[0].content, "abc");
    EXPECT_TRUE(kept[0].temporary_path.empty());
    EXPECT_EQ(kept[2].content, "xy");
    EXPECT_TRUE(kept[2].temporary_path.empty());

    // A file written out keeps its name but has empty content; its bytes are in a file directly
    // under TMPDIR.
    const UploadedFile& spilled = kept[1];
    EXPECT_EQ(spilled.file_name, "2");
    EXPECT_EQ(spilled.content, "");
    ASSERT_FALSE(spilled.temporary_path.empty());
    EXPECT_EQ(spilled.temporary_path.parent_path(), dir_.Path());
    EXPECT_EQ(ReadFile(spilled.temporary_path), "defgh");
    EXPECT_EQ(FilesInTemp(), 1u);

    // Deletes the files named by temporary_path.
    RemoveTemporaryFiles(files);
    EXPECT_FALSE(std::filesystem::exists(spilled.temporary_path));
    EXPECT_EQ(FilesInTemp(), 0u);
    RemoveTemporaryFiles(files);  // a second call finds nothing to remove and is harmless
}

// With a limit of 0, even the one-byte file "c" is written out. The empty file "b" gets no
// temporary file, which gives the count of 2.
TEST_F(MultipartFiles, WithNoMemoryEveryNonEmptyFileIsWrittenOut) {
    ValueMap form;
    FileMap files;
    const std::string big(100000, 'z');
    ASSERT_TRUE(ParseMultipart(Body({FilePart("a", "a", big), FilePart("b", "b", ""), FilePart("c", "c", "1")}),
                               kBoundary, 0, form, files));
    EXPECT_EQ(ReadFile(files["a"].at(0).temporary_path), big);
    EXPECT_TRUE(files["b"].at(0).temporary_path.empty());
    EXPECT_EQ(ReadFile(files["c"].at(0).temporary_path), "1");
    EXPECT_EQ(FilesInTemp(), 2u);
    RemoveTemporaryFiles(files);
    EXPECT_EQ(FilesInTemp(), 0u);
}

TEST_F(MultipartFiles, MalformedBodyLeavesNothingBehind) {
    ValueMap form{{"old", {"1"}}};
    FileMap files;
    // The first file is written out before the second part turns out to be malformed.
    const std::string body = "--XyZ\r\n" + FilePart("f", "1", "abc") + "\r\n--XyZ\r\nno header end";
    // The failure must also drop the pre-filled "old" value and delete the temporary file already
    // written for "f".
    EXPECT_FALSE(ParseMultipart(body, kBoundary, 0, form, files));
    EXPECT_TRUE(form.empty());
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(FilesInTemp(), 0u);
}

TEST_F(MultipartFiles, UnwritableTemporaryDirectoryFailsTheBody) {
    // The directory does not exist, so writing the file fails. The limit of 0 forces that write,
    // and the write failure fails the whole parse.
    setenv("TMPDIR", (dir_.Path() / "missing").c_str(), 1);
    ValueMap form;
    FileMap files;
    EXPECT_FALSE(ParseMultipart(Body({FilePart("f", "1", "abc")}), kBoundary, 0, form, files));
    EXPECT_TRUE(files.empty());
}

// Each row must fail and clear outputs that were filled beforehand. The rows show further rules: a
// delimiter must be exactly "--XyZ" followed by blanks and "\r\n" or "--", bare line feeds are
// refused, and parameters need ';' between them and a value.
TEST(Multipart, RefusesMalformedBodies) {
    struct Row {
        std::string_view name;
        std::string body;
    };
    std::string too_many_parts;
    // The loop runs for i = 0 through kMultipartMaxParts, so it builds one empty part more than
    // the limit.
    for (std::size_t i = 0; i <= kMultipartMaxParts; ++i) too_many_parts += "--XyZ\r\n" + ValuePart("x", "") + "\r\n";
    too_many_parts += "--XyZ--";
    const Row rows[] = {
        {"empty body", ""},
        {"no delimiter", ValuePart("x", "v")},
        {"other boundary", "--Other\r\n" + ValuePart("x", "v") + "\r\n--Other--"},
        {"boundary without dashes", "XyZ\r\n" + ValuePart("x", "v") + "\r\nXyZ--"},
        {"no closing delimiter", "--XyZ\r\n" + ValuePart("x", "v")},
        {"truncated closing delimiter", "--XyZ\r\n" + ValuePart("x", "v") + "\r\n--Xy"},
        {"delimiter followed by other text", "--XyZW\r\n" + ValuePart("x", "v") + "\r\n--XyZ--"},
        {"boundary text inside a part", "--XyZ\r\n" + ValuePart("x", "v") + "\r\n--XyZjunk\r\n--XyZ--"},
        {"opening delimiter alone", "--XyZ"},
        {"opening delimiter and line end only", "--XyZ\r\n"},
        {"empty part", "--XyZ\r\n\r\n--XyZ--"},
        {"part without header end", Body({"Content-Disposition: form-data; name=\"x\"\r\nv"})},
        {"part without headers", Body({"\r\nv"})},
        {"no Content-Disposition", Body({"Content-Type: text/plain\r\n\r\nv"})},
        {"not form-data", Body({"Content-Disposition: attachment; name=\"x\"\r\n\r\nv"})},
        {"no name", Body({"Content-Disposition: form-data; filename=\"a\"\r\n\r\nv"})},
        {"unterminated quote", Body({"Content-Disposition: form-data; name=\"x\r\n\r\nv"})},
        {"escape at the end", Body({"Content-Disposition: form-data; name=\"x\\\r\n\r\nv"})},
        {"parameter without value", Body({"Content-Disposition: form-data; name\r\n\r\nv"})},
        {"parameter with empty bare value", Body({"Content-Disposition: form-data; name=\r\n\r\nv"})},
        {"parameters without semicolon", Body({"Content-Disposition: form-data name=\"x\"\r\n\r\nv"})},
        {"header line without colon", Body({"Content-Disposition: form-data; name=\"x\"\r\nbroken\r\n\r\nv"})},
        {"bare line feeds", "--XyZ\n" + std::string("Content-Disposition: form-data; name=\"x\"\n\nv\n--XyZ--")},
        {"too many parts", too_many_parts},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ValueMap form{{"old", {"1"}}};
        FileMap files{{"old", {UploadedFile{}}}};
        EXPECT_FALSE(ParseMultipart(row.body, kBoundary, 1024, form, files));
        EXPECT_TRUE(form.empty());
        EXPECT_TRUE(files.empty());
    }
}

// Exactly kMultipartMaxParts parts are accepted, and all same-named values are kept.
TEST(Multipart, AcceptsTheLargestNumberOfParts) {
    std::string body;
    for (std::size_t i = 0; i < kMultipartMaxParts; ++i) body += "--XyZ\r\n" + ValuePart("x", "") + "\r\n";
    body += "--XyZ--";
    ValueMap form;
    FileMap files;
    ASSERT_TRUE(ParseMultipart(body, kBoundary, 1024, form, files));
    EXPECT_EQ(form["x"].size(), kMultipartMaxParts);
}

TEST(Multipart, BoundaryOfOneToSeventyCharacters) {
    struct Row {
        std::string boundary;
        bool accepted;
    };
    // Lengths 0 and 71 are refused and lengths 1 and 70 are accepted.
    const Row rows[] = {{"", false}, {"b", true}, {std::string(70, 'b'), true}, {std::string(71, 'b'), false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.boundary.size());
        const std::string delimiter = "--" + row.boundary;
        ValueMap form;
        FileMap files;
        EXPECT_EQ(ParseMultipart(delimiter + "\r\n" + ValuePart("x", "v") + "\r\n" + delimiter + "--", row.boundary,
                                 1024, form, files),
                  row.accepted);
    }
}

TEST(Multipart, EveryTruncationOfAValidBodyIsRefused) {
    // The third part has a bare-token name and empty content.
    const std::string body =
        Body({ValuePart("a", "1"), FilePart("f", "n", "data"), "content-disposition: form-data; name=b\r\n\r\n"});
    ValueMap form;
    FileMap files;
    ASSERT_TRUE(ParseMultipart(body, kBoundary, 1024, form, files));
    // The body ends with the closing delimiter and "\r\n"; that last line end is epilogue.
    for (std::size_t length = 0; length < body.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(ParseMultipart(std::string_view(body).substr(0, length), kBoundary, 1024, form, files),
                  length >= body.size() - 2);
    }
}

// Runs 3000 rounds of random edits to a valid body, with a limit of 2 so the four-byte file "data"
// is written out. A failed parse must leave both outputs empty. Cleanup runs after every round, so
// the final count of 0 means no parse, successful or failed, left a stray file. The fixed seed
// makes every run repeat the same bodies.
TEST_F(MultipartFiles, DamagedBodiesNeverBreakTheParser) {
    const std::string valid = Body({ValuePart("a", "1"), FilePart("f", "n", "data"), ValuePart("b\\\"", "2")});
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> position(0, valid.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    // These characters take part in delimiters, headers, quoting and parameters, so they are
    // likely to change how the body parses.
    const std::string interesting = "\r\n-\"\\;=:XyZ \t";
    for (int round = 0; round < 3000; ++round) {
        std::string body = valid;
        // round % 4 makes the number of edits cycle through 1, 2, 3 and 4.
        const int changes = 1 + round % 4;
        for (int i = 0; i < changes; ++i) {
            if (body.empty()) break;
            // Taken modulo the current size because earlier erases and inserts change the body's
            // length.
            const auto at = position(random) % body.size();
            // The four kinds of edit are a random byte, a byte from interesting, erasing 1 to 7
            // bytes, or inserting up to 9 bytes copied from the valid body.
            switch (byte(random) % 4) {
                case 0: body[at] = static_cast<char>(byte(random)); break;
                case 1: body[at] = interesting[static_cast<std::size_t>(byte(random)) % interesting.size()]; break;
                case 2: body.erase(at, 1 + at % 7); break;
                default: body.insert(at, valid.substr(position(random) % valid.size(), 9)); break;
            }
        }
        ValueMap form;
        FileMap files;
        // The content of a successful parse is not checked, only that failures clear the outputs.
        if (!ParseMultipart(body, kBoundary, 2, form, files)) {
            ASSERT_TRUE(form.empty()) << round;
            ASSERT_TRUE(files.empty()) << round;
        }
        RemoveTemporaryFiles(files);
    }
    EXPECT_EQ(FilesInTemp(), 0u);
}

// The type and parameter names match in any case, other parameters are skipped and quoted values
// are unescaped. A boundary that is missing, empty, unterminated or over 70 characters gives
// nullopt, as does a later parameter without a value.
TEST(MultipartBoundaryOf, ReadsTheBoundaryParameter) {
    struct Row {
        std::string header;
        std::optional<std::string> expected;
    };
    const std::string longest(70, 'b');
    const Row rows[] = {
        {"multipart/form-data; boundary=abc", "abc"},
        {"multipart/form-data;boundary=abc", "abc"},
        {"multipart/form-data; boundary=----WebKitFormBoundary7MA4YWxkTrZu0gW", "----WebKitFormBoundary7MA4YWxkTrZu0gW"},
        {"Multipart/Form-Data; BOUNDARY=abc", "abc"},
        {"multipart/form-data; charset=utf-8; boundary=abc", "abc"},
        {"multipart/form-data; boundary=abc ; charset=utf-8", "abc"},
        {"multipart/form-data; boundary=abc;", "abc"},
        {"multipart/form-data; boundary=\"a b:c/d\"", "a b:c/d"},
        {"multipart/form-data; boundary=\"a\\\"b\"", "a\"b"},
        {"multipart/form-data; boundary=" + longest, longest},
        {"multipart/form-data; boundary=" + longest + "b", std::nullopt},
        {"multipart/form-data", std::nullopt},
        {"multipart/form-data; boundary=", std::nullopt},
        {"multipart/form-data; boundary=\"\"", std::nullopt},
        {"multipart/form-data; boundary=\"abc", std::nullopt},
        {"multipart/form-data; boundary", std::nullopt},
        {"multipart/form-data; xboundary=abc", std::nullopt},
        {"multipart/form-data; boundary=abc; charset", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.header);
        EXPECT_EQ(MultipartBoundary(row.header), row.expected);
    }
}

TEST(MultipartBoundaryOf, ParsesTheBodyOfItsOwnHeader) {
    // The returned value has its quotes removed and is used as is, so the delimiter line becomes
    // "--a b".
    const auto boundary = MultipartBoundary("multipart/form-data; boundary=\"a b\"");
    ASSERT_TRUE(boundary.has_value());
    ValueMap form;
    FileMap files;
    EXPECT_TRUE(ParseMultipart("--a b\r\n" + ValuePart("x", "v") + "\r\n--a b--", *boundary, 0, form, files));
    EXPECT_EQ(form, (ValueMap{{"x", {"v"}}}));
}

}  // namespace
}  // namespace mvc
