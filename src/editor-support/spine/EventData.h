/*
 * Declares the defaults an Event starts from when it is built: numbers start at zero except
 * volume, which starts at one, and strings start empty.
 */
#pragma once

#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/SpineString.h"

namespace spine {

// A named event with its default values.
class EventData : public SpineObject {
public:
    explicit EventData(const String& name);
    ~EventData() override;

    const String& getName() const { return _name; }
    int getIntValue() const { return _intValue; }
    void setIntValue(int v) { _intValue = v; }
    float getFloatValue() const { return _floatValue; }
    void setFloatValue(float v) { _floatValue = v; }
    const String& getStringValue() const { return _stringValue; }
    void setStringValue(const String& v) { _stringValue = v; }
    const String& getAudioPath() const { return _audioPath; }
    void setAudioPath(const String& v) { _audioPath = v; }
    float getVolume() const { return _volume; }
    void setVolume(float v) { _volume = v; }
    float getBalance() const { return _balance; }
    void setBalance(float v) { _balance = v; }

private:
    // The name is fixed at construction and has no setter; every other value can be changed.
    const String _name;
    int _intValue = 0;
    float _floatValue = 0;
    String _stringValue;
    String _audioPath;
    float _volume = 1;
    float _balance = 0;
};

} // namespace spine
