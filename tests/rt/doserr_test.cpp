#include <gtest/gtest.h>

#include "rt/doserr.h"
#include "sim_test.h"

namespace {

class DosErrorTest : public test::SimTest {};

TEST_F(DosErrorTest, TextsByCode) {
    EXPECT_STREQ(dos_error_text(2), "File not found");
    EXPECT_STREQ(dos_error_text(3), "Path not found");
    EXPECT_STREQ(dos_error_text(5), "Access denied");
    EXPECT_STREQ(dos_error_text(25), "Seek error");
    EXPECT_STREQ(dos_error_text(99), "Unknown error");
    EXPECT_STREQ(dos_error_text(-1), "Unknown error");
}

TEST_F(DosErrorTest, FirstLastAndMissingCodes) {
    EXPECT_STREQ(dos_error_text(0), "No error");
    EXPECT_STREQ(dos_error_text(36), "Sharing buffer overflow");
    EXPECT_STREQ(dos_error_text(80), "File exists");
    EXPECT_STREQ(dos_error_text(14), "Unknown error");
    EXPECT_STREQ(dos_error_text(81), "Unknown error");
    EXPECT_STREQ(dos_error_text(80 + 256), "Unknown error");
}

TEST_F(DosErrorTest, ReportGoesToStandardErrorAsOneLine) {
    dos_errno = DOS_PATH_NOT_FOUND;
    report_error("Error opening file");
    ASSERT_EQ(pc.output.size(), 1u);
    EXPECT_EQ(pc.output[0].stream, sim::Output::Stderr);
    EXPECT_EQ(pc.output[0].text, "Error opening file: Path not found\n");
}

}  // namespace
