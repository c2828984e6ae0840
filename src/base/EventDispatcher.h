#pragma once

// Carries platform events to the scripts (the global "gameTick" and the
// handlers of the `jsb` object) and to native listeners of named custom
// events. Static, main thread only. Script objects handed to handlers are
// cached and reused, and dropped before every script-engine cleanup.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace keel {

class CustomEvent {
public:
    explicit CustomEvent(std::string eventName) : name(std::move(eventName)) {}
    virtual ~CustomEvent() = default;

    std::string name;
};

class EventDispatcher {
public:
    struct TouchInfo {
        float x;
        float y;
        int index;
    };

    struct TouchEvent {
        enum class Type : uint8_t { BEGAN = 0, MOVED = 1, ENDED = 2, CANCELLED = 3 };
        std::vector<TouchInfo> touches;
        Type type = Type::BEGAN;
    };

    using CustomEventListener = std::function<void(const CustomEvent&)>;

    // Hooks destroy() to the next script-engine cleanup.
    static void init();
    static void destroy();

    static void dispatchTouchEvent(const TouchEvent& touchEvent);
    static void dispatchTickEvent(float dt);
    static void dispatchResizeEvent(int width, int height);
    static void dispatchOrientationChangeEvent(int rotation);
    static void dispatchEnterBackgroundEvent();
    static void dispatchEnterForegroundEvent();

    // Ids start at 1 and grow; 0 is never given out.
    static uint32_t addCustomEventListener(const std::string& eventName, const CustomEventListener& listener);
    static void removeCustomEventListener(const std::string& eventName, uint32_t listenerId);
    static void dispatchCustomEvent(const CustomEvent& event);

    // Calls the `jsb` object's handler of that name with no arguments.
    static void dispatchScriptLifecycleEvent(const char* handlerName);
};

} // namespace keel
