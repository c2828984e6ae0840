/*
 * Starts each value from the event data's defaults and keeps a reference to the data, which must
 * outlive the event.
 */
#include "editor-support/spine/Event.h"

#include "editor-support/spine/EventData.h"

namespace spine {

Event::Event(float time, const EventData& data)
    : _data(data),
      _time(time),
      _intValue(data.getIntValue()),
      _floatValue(data.getFloatValue()),
      _stringValue(data.getStringValue()),
      _volume(data.getVolume()),
      _balance(data.getBalance()) {}

Event::~Event() = default;

} // namespace spine
