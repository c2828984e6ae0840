#pragma once

#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/SpineString.h"

namespace spine {

class EventData;

// One key of an event timeline: the event's values at a time.
class Event : public SpineObject {
public:
    Event(float time, const EventData& data);
    ~Event() override;

    const EventData& getData() const { return _data; }
    float getTime() const { return _time; }
    int getIntValue() const { return _intValue; }
    void setIntValue(int v) { _intValue = v; }
    float getFloatValue() const { return _floatValue; }
    void setFloatValue(float v) { _floatValue = v; }
    const String& getStringValue() const { return _stringValue; }
    void setStringValue(const String& v) { _stringValue = v; }
    float getVolume() const { return _volume; }
    void setVolume(float v) { _volume = v; }
    float getBalance() const { return _balance; }
    void setBalance(float v) { _balance = v; }

private:
    const EventData& _data;
    const float _time;
    int _intValue;
    float _floatValue;
    String _stringValue;
    float _volume;
    float _balance;
    // The event timeline whose frame holds (and owns) this event.
    const void* _holder = nullptr;
    friend class EventTimeline;
};

} // namespace spine
