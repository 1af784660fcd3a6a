#pragma once

#include <string>

#include "core/host/http/HttpTransport.h"

namespace VO50::host {

// HttpTransport on libcurl: one easy handle per request, on a multi handle
// of its own that a cancel wakes, so calls on several threads share
// nothing. The proxy comes from the usual environment
// variables, as curl reads them.
class CurlHttpTransport : public HttpTransport {
public:
    struct Config {
        // Empty: the system's CA store. Otherwise the only CAs trusted (a PEM
        // file), e.g. a test server's own certificate.
        std::string caFile;
        std::string userAgent = "zvlib";
        int maxRedirects = 5;
    };

    CurlHttpTransport();
    explicit CurlHttpTransport(Config config);

    HttpResult Perform(const HttpRequest& request, const HttpSink& sink) override;

private:
    Config mConfig;
};

}  // namespace VO50::host
