// Reading the response head: status line, content type and MIME boundary.
#include <gtest/gtest.h>

#include <string>

#include "soap/http_response_head.h"

namespace {

using soap::HttpResponseHead;

TEST(HttpResponseHeadTest, KeepsTheFinalStatusLineAndContentType) {
    HttpResponseHead head;
    for (const char* line :
         {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.0 500 Internal server error\r\n",
          "content-TYPE:   text/xml; charset=utf-8 \r\n", "\r\n"}) {
        head.addLine(line);
    }
    EXPECT_EQ(head.status, 500);
    EXPECT_EQ(head.reason, "Internal server error");
    EXPECT_EQ(head.contentType, "text/xml; charset=utf-8");
    EXPECT_EQ(head.mimeBoundary, "");
}

TEST(HttpResponseHeadTest, OverlongContentTypeIsCutAndNamesNoBoundary) {
    HttpResponseHead head;
    const std::string value = "multipart/related; boundary=b; x=" + std::string(200, 'a');
    head.addLine("Content-Type: " + value + "\r\n");
    EXPECT_EQ(head.contentType, value.substr(0, HttpResponseHead::maxContentTypeLength));
    EXPECT_EQ(head.mimeBoundary, "");
}

class MimeBoundaryTest : public testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(MimeBoundaryTest, TakesTheBoundaryOfMultipartRelatedOnly) {
    EXPECT_EQ(soap::mimeBoundaryOf(GetParam().first), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(
    Values, MimeBoundaryTest,
    testing::Values(
        std::pair<std::string, std::string>{"multipart/related; boundary=abc; type=x", "abc"},
        std::pair<std::string, std::string>{"Multipart/Related; boundary=\"q r\"", "q r"},
        std::pair<std::string, std::string>{"multipart/mixed; boundary=abc", ""},
        std::pair<std::string, std::string>{"text/xml", ""}));

}  // namespace
