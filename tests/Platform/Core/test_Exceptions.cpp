/*
 * Checks that a failed Assert carries the place of its caller into ErrorReport, and that other
 * exceptions are reported by their message alone.
 */
#include <driftfield/Platform/Core/Exceptions.h>

#include <gtest/gtest.h>

#include <string>

using namespace driftfield;

namespace {

void CheckPositive(int value) { Assert(value > 0); }

TEST(Exceptions, AFailedAssertionKeepsItsMessageAndCarriesTheCallersPlace) {
  try {
    CheckPositive(-1);
    ADD_FAILURE() << "a false condition passed";
  } catch (const EAssertionFailed &e) {
    EXPECT_STREQ(e.what(), "Assertion failure") << "the message users match on stays";
    // The number is the line of CheckPositive in this file. Lines added or removed above that
    // function change it, here and in the report text below.
    EXPECT_EQ(e.Where().line(), 11u) << "the line of the Assert call, not of Assert itself";
    const std::string report = ErrorReport(e);
    // Finding the text at position 0 makes this a prefix test.
    EXPECT_EQ(report.rfind("Assertion failure (at ", 0), 0u) << report;
    EXPECT_NE(report.find("test_Exceptions.cpp:11, in "), std::string::npos) << report;
    EXPECT_NE(report.find("CheckPositive"), std::string::npos) << report;
  }
  EXPECT_NO_THROW(CheckPositive(1));
}

TEST(Exceptions, AnyOtherErrorIsReportedAsItsMessage) {
  EXPECT_EQ(ErrorReport(EInvalidArgument("Radius: 0 is not a size")), "Radius: 0 is not a size");
  EXPECT_EQ(ErrorReport(std::runtime_error("disk full")), "disk full");
}

} // namespace
