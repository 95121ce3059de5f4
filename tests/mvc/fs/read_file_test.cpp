/*
 * ReadFile returns a file's bytes, or nullopt when the file cannot be opened or read. The reason
 * goes into an optional out-parameter, which stays untouched on success.
 */
#include "mvc/fs/read_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/mvc/support/temp_dir.hpp"

namespace mvc::fs {
namespace {

TEST(ReadFile, ReturnsEveryByteUnchanged) {
    test::TempDir dir;
    // CR LF pairs, an embedded NUL and a long run after it must all come back as they are.
    const std::string bytes = std::string("a\r\nb\0c\n", 7) + std::string(20000, 'x');
    ReadError error = ReadError::kReadFailed;
    EXPECT_EQ(ReadFile(dir.Write("data.bin", bytes), &error), bytes);
    EXPECT_EQ(error, ReadError::kReadFailed);  // untouched on success
    EXPECT_EQ(ReadFile(dir.Write("empty", "")), "");
}

TEST(ReadFile, TellsWhyNothingWasRead) {
    test::TempDir dir;
    ReadError error = ReadError::kReadFailed;
    EXPECT_EQ(ReadFile(dir.Path() / "missing", &error), std::nullopt);
    EXPECT_EQ(error, ReadError::kCannotOpen);
    EXPECT_EQ(ReadFile(dir.Path(), &error), std::nullopt);  // a directory opens, then fails to read
    EXPECT_EQ(error, ReadError::kReadFailed);
    // The out-parameter may be omitted; failure is then shown only by nullopt.
    EXPECT_EQ(ReadFile(dir.Path() / "missing"), std::nullopt);
}

}  // namespace
}  // namespace mvc::fs
