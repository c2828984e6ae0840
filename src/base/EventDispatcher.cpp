/*
 * Carries platform events into the script engine. Touch, tick, resize, orientation and lifecycle
 * events call handlers found on the `jsb` object or the global gameTick, reusing rooted script
 * objects kept in one DispatcherState. Custom events go to native callbacks held in a linked list
 * per event name. init registers destroy to run before engine cleanup, and destroy releases the
 * cached objects. A depth counter lets listeners remove listeners mid-dispatch: those removals are
 * marked and applied when the outermost dispatch ends.
 */
#include "base/EventDispatcher.h"

#include <chrono>
#include <unordered_map>

#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_global.h"

namespace keel {

namespace {

struct ListenerNode {
    EventDispatcher::CustomEventListener callback;
    // Never 0, because removal ignores id 0.
    uint32_t id;
    // The next listener for the same name, in registration order.
    ListenerNode* next;
    // Removed while a dispatch was walking the lists: skipped, freed after it.
    bool removed;
};

// The dispatcher's state; main thread only.
struct DispatcherState {
    // The cached gameTick value, looked up again while it is undefined.
    se::Value tickFunction;
    // One rooted object per touch slot; grown to the largest touch count seen and never shrunk.
    std::vector<se::Object*> touchObjectPool;
    se::Object* touchArray = nullptr;
    se::Object* resizeEvent = nullptr;
    se::Object* orientationEvent = nullptr;
    std::unordered_map<std::string, ListenerNode*> listeners;
    uint32_t listenerIdCounter = 0;
    // The number of dispatchCustomEvent calls in progress; above 1 while they are nested.
    int dispatchDepth = 0;
    // The name and id of each listener marked removed during a dispatch, unlinked when the
    // outermost dispatch ends.
    std::vector<std::pair<std::string, uint32_t>> pendingRemovals;
    std::chrono::steady_clock::time_point tickClock;
};

DispatcherState& state() {
    // Allocated once and never deleted, so no destructor runs over script objects at exit; destroy
    // releases them instead.
    static DispatcherState* s = new DispatcherState();
    return *s;
}

const char* const kTouchHandlers[] = {"onTouchStart", "onTouchMove", "onTouchEnd", "onTouchCancel"};

se::Object* newRootedObject(se::Object* object) {
    // Rooting keeps the cached object alive across garbage collections between dispatches.
    object->root();
    return object;
}

void dropRooted(se::Object*& object) {
    if (object != nullptr) {
        object->unroot();
        object->decRef();
        // Nulled so the next dispatch creates a fresh object.
        object = nullptr;
    }
}

// The `jsb` handler of that name when it holds an object; null otherwise.
bool findHandler(const char* name, se::Value* handler) {
    return jsbObj != nullptr && jsbObj->getProperty(name, handler) && handler->isObject();
}

} // namespace

void EventDispatcher::init() {
    // The hook runs destroy while the engine can still unroot and release its objects.
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([] { EventDispatcher::destroy(); });
}

void EventDispatcher::destroy() {
    DispatcherState& s = state();
    for (se::Object* object : s.touchObjectPool) {
        object->unroot();
        object->decRef();
    }
    s.touchObjectPool.clear();
    dropRooted(s.touchArray);
    dropRooted(s.resizeEvent);
    dropRooted(s.orientationEvent);
    // Made undefined so the next tick looks up gameTick afresh.
    s.tickFunction.setUndefined();
}

void EventDispatcher::dispatchTouchEvent(const TouchEvent& touchEvent) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) {
        return;
    }
    // Scopes the local handles made during this call.
    v8::HandleScope handleScope(engine->_getIsolate());
    DispatcherState& s = state();
    if (s.touchArray == nullptr) {
        s.touchArray = newRootedObject(se::Object::createArrayObject(0));
    }
    const size_t count = touchEvent.touches.size();
    // Setting length first trims entries left over from an earlier event with more touches.
    s.touchArray->setProperty("length", se::Value(static_cast<uint32_t>(count)));
    while (s.touchObjectPool.size() < count) {
        s.touchObjectPool.push_back(newRootedObject(se::Object::createPlainObject()));
    }
    for (size_t i = 0; i < count; ++i) {
        const TouchInfo& touch = touchEvent.touches[i];
        // The same objects are overwritten on every event, so a script that keeps one sees it
        // change on the next touch.
        se::Object* object = s.touchObjectPool[i];
        object->setProperty("identifier", se::Value(touch.index));
        object->setProperty("clientX", se::Value(touch.x));
        object->setProperty("pageX", se::Value(touch.x));
        object->setProperty("clientY", se::Value(touch.y));
        object->setProperty("pageY", se::Value(touch.y));
        s.touchArray->setArrayElement(static_cast<uint32_t>(i), se::Value(object));
    }
    se::Value handler;
    // Masking with 3 keeps the index inside the four handler names.
    if (findHandler(kTouchHandlers[static_cast<int>(touchEvent.type) & 3], &handler)) {
        handler.toObject()->call({se::Value(s.touchArray)}, nullptr);
    }
}

void EventDispatcher::dispatchTickEvent(float /*dt*/) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) {
        return;
    }
    v8::HandleScope handleScope(engine->_getIsolate());
    DispatcherState& s = state();
    if (s.tickFunction.isUndefined()) {
        // Looked up only while undefined, then reused on every tick.
        engine->getGlobalObject()->getProperty("gameTick", &s.tickFunction);
    }
    s.tickClock = std::chrono::steady_clock::now();
    const auto sinceStart =
        std::chrono::duration_cast<std::chrono::microseconds>(s.tickClock - engine->getStartTime()).count();
    if (s.tickFunction.isObject()) {
        s.tickFunction.toObject()->call({se::Value(static_cast<double>(sinceStart) * 0.001)}, nullptr);
    }
}

namespace {

// Resize and orientation share one shape: a cached event object, filled and
// handed to a `jsb` function when there is one.
void dispatchSizedEvent(se::Object*& eventObject, const char* handlerName,
                        const std::function<void(se::Object*)>& fill) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) {
        return;
    }
    v8::HandleScope handleScope(engine->_getIsolate());
    // Created on first use for each event kind and reused afterwards.
    if (eventObject == nullptr) {
        eventObject = newRootedObject(se::Object::createPlainObject());
    }
    se::Value handler;
    // The event object is filled only when there is a function to receive it.
    if (findHandler(handlerName, &handler) && handler.toObject()->isFunction()) {
        fill(eventObject);
        handler.toObject()->call({se::Value(eventObject)}, nullptr);
    }
}

} // namespace

void EventDispatcher::dispatchResizeEvent(int width, int height) {
    dispatchSizedEvent(state().resizeEvent, "onResize", [&](se::Object* event) {
        event->setProperty("width", se::Value(width));
        event->setProperty("height", se::Value(height));
    });
}

void EventDispatcher::dispatchOrientationChangeEvent(int rotation) {
    dispatchSizedEvent(state().orientationEvent, "onOrientationChanged",
                       [&](se::Object* event) { event->setProperty("rotation", se::Value(rotation)); });
}

void EventDispatcher::dispatchEnterBackgroundEvent() {
    // Native listeners hear the event before the script handler does.
    dispatchCustomEvent(CustomEvent("event_on_pause"));
    dispatchScriptLifecycleEvent("onPause");
}

void EventDispatcher::dispatchEnterForegroundEvent() {
    dispatchCustomEvent(CustomEvent("event_on_resume"));
    dispatchScriptLifecycleEvent("onResume");
}

void EventDispatcher::dispatchScriptLifecycleEvent(const char* handlerName) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) {
        return;
    }
    v8::HandleScope handleScope(engine->_getIsolate());
    se::Value handler;
    if (findHandler(handlerName, &handler) && handler.toObject()->isFunction()) {
        handler.toObject()->call(se::EmptyValueArray, nullptr);
    }
}

uint32_t EventDispatcher::addCustomEventListener(const std::string& eventName, const CustomEventListener& listener) {
    DispatcherState& s = state();
    // Ids start at 1; if the counter wraps to 0 the id becomes 1, because 0 is the id that removal
    // ignores.
    uint32_t id = ++s.listenerIdCounter;
    if (id == 0) {
        id = 1;
    }
    auto* node = new ListenerNode{listener, id, nullptr, false};
    // operator[] creates a null head for a new name.
    ListenerNode*& head = s.listeners[eventName];
    if (head == nullptr) {
        head = node;
    } else {
        // Walks to the tail so the list stays in registration order; a listener added during a
        // dispatch of the same name is reached by that dispatch's walk.
        ListenerNode* tail = head;
        while (tail->next != nullptr) {
            tail = tail->next;
        }
        tail->next = node;
    }
    return id;
}

namespace {

// Unlinks and frees the node with that id; the name goes when its list empties.
void unlinkListener(DispatcherState& s, const std::string& eventName, uint32_t listenerId) {
    auto it = s.listeners.find(eventName);
    if (it == s.listeners.end()) {
        return;
    }
    ListenerNode* previous = nullptr;
    for (ListenerNode* node = it->second; node != nullptr; previous = node, node = node->next) {
        if (node->id != listenerId) {
            continue;
        }
        // Three cases: a middle or last node is bypassed, a head with followers hands the head on,
        // and a lone node removes the name from the map.
        if (previous != nullptr) {
            previous->next = node->next;
        } else if (node->next != nullptr) {
            it->second = node->next;
        } else {
            s.listeners.erase(it);
        }
        delete node;
        return;
    }
}

} // namespace

void EventDispatcher::removeCustomEventListener(const std::string& eventName, uint32_t listenerId) {
    DispatcherState& s = state();
    // Id 0 and an empty name are ignored.
    if (listenerId == 0 || eventName.empty()) {
        return;
    }
    if (s.dispatchDepth == 0) {
        unlinkListener(s, eventName, listenerId);
        return;
    }
    // A dispatch is walking the lists: the node stays linked until it ends.
    auto it = s.listeners.find(eventName);
    if (it == s.listeners.end()) {
        return;
    }
    for (ListenerNode* node = it->second; node != nullptr; node = node->next) {
        // A node that is already marked is not queued a second time.
        if (node->id == listenerId && !node->removed) {
            node->removed = true;
            s.pendingRemovals.emplace_back(eventName, listenerId);
            return;
        }
    }
}

void EventDispatcher::dispatchCustomEvent(const CustomEvent& event) {
    DispatcherState& s = state();
    auto it = s.listeners.find(event.name);
    if (it == s.listeners.end()) {
        return;
    }
    // Listeners run in registration order. Nodes are never freed while a
    // dispatch runs, so a listener may remove itself or any other listener.
    ++s.dispatchDepth;
    for (ListenerNode* node = it->second; node != nullptr; node = node->next) {
        if (!node->removed) {
            node->callback(event);
        }
    }
    if (--s.dispatchDepth == 0) {
        std::vector<std::pair<std::string, uint32_t>> removals;
        // Takes the whole queue, leaving it empty for the next dispatch.
        removals.swap(s.pendingRemovals);
        for (const auto& removal : removals) {
            unlinkListener(s, removal.first, removal.second);
        }
    }
}

} // namespace keel
