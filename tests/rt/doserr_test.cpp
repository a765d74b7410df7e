/*
 * Checks how DOS error codes become texts and how a report is put together from one. report_error
 * joins the caller's message, a colon and the text for the current dos_errno, so the code has to
 * be set before the call. The result goes to standard error with a newline, or to report_hook
 * without one while a hook is set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    // 14 lies between the first and last codes but has no text of its own.
    EXPECT_STREQ(dos_error_text(14), "Unknown error");
    EXPECT_STREQ(dos_error_text(81), "Unknown error");
    // 336 has the low byte 80, so a lookup that cut the code to a byte would answer "File exists".
    EXPECT_STREQ(dos_error_text(80 + 256), "Unknown error");
}

TEST_F(DosErrorTest, ReportGoesToStandardErrorAsOneLine) {
    dos_errno = DOS_PATH_NOT_FOUND;
    report_error("Error opening file");
    ASSERT_EQ(pc.output.size(), 1u);
    EXPECT_EQ(pc.output[0].stream, sim::Output::Stderr);
    EXPECT_EQ(pc.output[0].text, "Error opening file: Path not found\n");
}

std::vector<std::string> hooked;
void hook(const char* report) { hooked.push_back(report); }

TEST_F(DosErrorTest, ReportGoesToTheHookWhileOneIsSet) {
    hooked.clear();
    report_hook = hook;
    dos_errno = DOS_READ_FAULT;
    report_error("Error reading file");
    // A text too long for the report is cut, the system's text first.
    dos_errno = 16;
    report_error("A message of forty characters, exactly.");
    // Cleared before the checks, because a failed ASSERT leaves the test at once and would skip a
    // later reset.
    report_hook = nullptr;
    EXPECT_TRUE(pc.output.empty());
    ASSERT_EQ(hooked.size(), 2u);
    EXPECT_EQ(hooked[0], "Error reading file: Read fault");
    // The message, colon and space take 41 characters, which leaves 23 of the 64 for the system's
    // text.
    EXPECT_EQ(hooked[1], "A message of forty characters, exactly.: Attempt to remove the c");
    EXPECT_EQ(hooked[1].size(), REPORT_MAX);

    // dos_errno is still 16, and this shorter message leaves room for the whole text.
    report_error("cannot fseek");
    ASSERT_EQ(pc.output.size(), 1u);
    EXPECT_EQ(pc.output[0].text, "cannot fseek: Attempt to remove the current directory\n");
}

}  // namespace
