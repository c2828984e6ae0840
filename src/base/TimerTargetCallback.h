#pragma once

#include <functional>
#include <string>

#include "base/Timer.h"

namespace keel {

// A timer that calls a function, registered for a target under a key.
class TimerTargetCallback : public Timer {
public:
    TimerTargetCallback(Scheduler* scheduler, void* target, const std::function<void(float)>& callback,
                        const std::string& key);

    void trigger(float dt) override;
    void cancel() override;

    void* getTarget() const { return _target; }
    const std::function<void(float)>& getCallback() const { return _callback; }
    const std::string& getKey() const { return _key; }

private:
    void* _target; // identity only, never dereferenced
    std::function<void(float)> _callback;
    std::string _key;
};

} // namespace keel
