#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "core/host/http/HttpTransport.h"

namespace VO50::host {

// Records every request and answers from a queue of canned replies, in order.
// With an empty queue a request fails with kConnect. A reply's body goes to
// the sink like a real one would (cap and sink refusal included); a reply that
// carries an error hands over no body. A request cancelled before it comes
// is not answered (kCancelled) and keeps its reply queued. Safe to use from
// several threads.
class FakeHttpTransport : public HttpTransport {
public:
    struct Reply {
        HttpError error = HttpError::kNone;
        long status = 200;
        std::string body;
    };

    void QueueReply(Reply reply);
    std::vector<HttpRequest> Requests() const;

    HttpResult Perform(const HttpRequest& request, const HttpSink& sink) override;

private:
    mutable std::mutex mMutex;
    std::deque<Reply> mReplies;
    std::vector<HttpRequest> mRequests;
};

}  // namespace VO50::host
