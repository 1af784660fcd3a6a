/*
 * Answers requests from memory instead of a network: each one is logged, then matched with the
 * reply at the front of a queue. Perform does both under one mutex, so concurrent callers each
 * take a different reply, and a reply has to be queued before the request it is meant for. The
 * result is then built from a local copy with the lock released, ending at the first check that
 * fails.
 */
#include "core/host/http/fake/FakeHttpTransport.h"

#include <utility>

namespace VO50::host {

void FakeHttpTransport::QueueReply(Reply reply) {
    std::lock_guard<std::mutex> lock(mMutex);
    mReplies.push_back(std::move(reply));
}

std::vector<HttpRequest> FakeHttpTransport::Requests() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests;
}

HttpResult FakeHttpTransport::Perform(const HttpRequest& request, const HttpSink& sink) {
    Reply reply;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRequests.push_back(request);
        if (request.cancel && request.cancel->IsCancelled()) {
            HttpResult result;
            result.error = HttpError::kCancelled;
            result.message = HttpErrorName(result.error);
            return result;
        }
        if (mReplies.empty()) {
            HttpResult result;
            result.error = HttpError::kConnect;
            result.message = "no reply queued";
            return result;
        }
        reply = std::move(mReplies.front());
        mReplies.pop_front();
    }

    HttpResult result;
    result.status = reply.status;
    if (reply.error != HttpError::kNone) {
        result.error = reply.error;
        result.message = HttpErrorName(reply.error);
        return result;
    }
    if (reply.status < 200 || reply.status >= 300) {
        result.error = HttpError::kHttpStatus;
        result.message = "HTTP status " + std::to_string(reply.status);
        return result;
    }
    if (reply.body.size() > request.maxResponseBytes) {
        result.error = HttpError::kTooLarge;
        result.message = HttpErrorName(result.error);
        return result;
    }
    // The sink runs with the lock released, so it may call back into this object; std::mutex is
    // not recursive.
    if (!reply.body.empty() && !sink(reply.body.data(), reply.body.size())) {
        result.error = HttpError::kSink;
        result.message = HttpErrorName(result.error);
        return result;
    }
    result.received = reply.body.size();
    return result;
}

}  // namespace VO50::host
