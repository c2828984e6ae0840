/*
 * Takes the name; the string value starts empty and the others keep their defaults.
 */
#include "editor-support/spine/EventData.h"

namespace spine {

EventData::EventData(const String& name) : _name(name), _stringValue("") {}

EventData::~EventData() = default;

} // namespace spine
