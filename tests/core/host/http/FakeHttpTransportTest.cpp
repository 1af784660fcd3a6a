/*
 * Checks the scripted HTTP transport: queued replies are handed out one per request, first in
 * first out, and the requests are kept for inspection.
 */
#include "core/host/http/fake/FakeHttpTransport.h"

#include <gtest/gtest.h>

namespace VO50::host {
namespace {

TEST(FakeHttpTransport, AnswersInOrderAndRecordsRequests) {
    FakeHttpTransport http;
    http.QueueReply({HttpError::kNone, 200, "first"});
    http.QueueReply({HttpError::kNone, 404, "not found"});
    http.QueueReply({HttpError::kTimeout, 0, ""});

    HttpRequest req;
    req.url = "http://example.test/a";
    std::string body;
    HttpResult r = http.Fetch(req, &body);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(body, "first");

    req.method = HttpMethod::kPost;
    req.body = "a=1&b=2";
    r = http.Fetch(req, &body);
    EXPECT_EQ(r.error, HttpError::kHttpStatus);
    EXPECT_EQ(r.status, 404);
    // The "not found" text of the 404 reply is not delivered, and "first" from the earlier call is
    // gone too.
    EXPECT_EQ(body, "");

    EXPECT_EQ(http.Fetch(req, &body).error, HttpError::kTimeout);
    EXPECT_EQ(http.Fetch(req, &body).error, HttpError::kConnect);  // queue empty

    auto reqs = http.Requests();
    // The timed-out request and the one that found the queue empty are counted as well.
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[0].method, HttpMethod::kGet);
    EXPECT_EQ(reqs[1].method, HttpMethod::kPost);
    EXPECT_EQ(reqs[1].body, "a=1&b=2");
}

TEST(FakeHttpTransport, KeepsTheCapAndSinkRules) {
    FakeHttpTransport http;
    http.QueueReply({HttpError::kNone, 200, std::string(10, 'x')});
    http.QueueReply({HttpError::kNone, 200, "y"});
    HttpRequest req;
    req.maxResponseBytes = 9;
    std::string body;
    // Ten bytes against a cap of nine.
    EXPECT_EQ(http.Fetch(req, &body).error, HttpError::kTooLarge);
    // One byte fits the cap, so this failure comes from the sink returning false.
    EXPECT_EQ(http.Perform(req, [](const char*, std::size_t) { return false; }).error, HttpError::kSink);
}

}  // namespace
}  // namespace VO50::host
