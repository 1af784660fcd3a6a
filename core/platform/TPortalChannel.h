#pragma once

#include <cstdint>
#include <memory>

namespace VO50 {

// The way to a host portal's game wrapper: one wrapper message is two 32-bit
// words (the wrapper's window message parameters). Messages go in the order
// posted; what the wrapper does with them is its own business, and a
// failure to deliver is not reported. Main thread.
class TPortalChannel {
public:
    virtual ~TPortalChannel() = default;
    virtual void Post(uint32_t wParam, uint32_t lParam) = 0;
};

// No wrapper window to talk to: everything given is dropped.
class TNullPortalChannel : public TPortalChannel {
public:
    void Post(uint32_t, uint32_t) override {}
};

// The channel of every later post; the engine picks it at start-up. Null
// (the default) drops everything, as the null channel does.
void SetPortalChannel(std::unique_ptr<TPortalChannel> channel);
TPortalChannel& GetPortalChannel();

}  // namespace VO50
