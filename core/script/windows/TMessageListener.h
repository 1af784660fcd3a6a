#pragma once

namespace VO50 {

class TMessage;

// Hears every message posted without a target window before any window
// does (TWindowManager::AddMessageListener).
class TMessageListener {
public:
    virtual ~TMessageListener() = default;
    // True when handled: the message goes no further.
    virtual bool OnMessage(TMessage* message) = 0;
};

}  // namespace VO50
