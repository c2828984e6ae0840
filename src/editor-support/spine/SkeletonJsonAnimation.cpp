// The animations of the JSON reader.

#include "editor-support/spine/SkeletonJsonReader.h"

#include "editor-support/spine/Animation.h"
#include "editor-support/spine/AttachmentTimeline.h"
#include "editor-support/spine/ColorTimeline.h"
#include "editor-support/spine/DeformTimeline.h"
#include "editor-support/spine/DrawOrderTimeline.h"
#include "editor-support/spine/Event.h"
#include "editor-support/spine/EventData.h"
#include "editor-support/spine/EventTimeline.h"
#include "editor-support/spine/IkConstraintData.h"
#include "editor-support/spine/IkConstraintTimeline.h"
#include "editor-support/spine/MathUtil.h"
#include "editor-support/spine/PathConstraintData.h"
#include "editor-support/spine/PathConstraintMixTimeline.h"
#include "editor-support/spine/PathConstraintPositionTimeline.h"
#include "editor-support/spine/PathConstraintSpacingTimeline.h"
#include "editor-support/spine/RotateTimeline.h"
#include "editor-support/spine/ScaleTimeline.h"
#include "editor-support/spine/ShearTimeline.h"
#include "editor-support/spine/SkeletonData.h"
#include "editor-support/spine/Skin.h"
#include "editor-support/spine/SlotData.h"
#include "editor-support/spine/TransformConstraintData.h"
#include "editor-support/spine/TransformConstraintTimeline.h"
#include "editor-support/spine/TranslateTimeline.h"
#include "editor-support/spine/TwoColorTimeline.h"
#include "editor-support/spine/VertexAttachment.h"

#include <cstring>

namespace spine {

using namespace json;

namespace {
// The keys of a timeline: a non-empty array of objects.
const JsonValue* keysOf(const JsonValue& value) {
    // Returns null for a non-array, an empty array, or an array holding any non-object. Callers
    // check for the empty case themselves and skip it, so [] adds nothing while [1] or {} is
    // malformed.
    if (!value.IsArray() || value.Empty()) return nullptr;
    for (const JsonValue& key : value.GetArray())
        if (!key.IsObject()) return nullptr;
    return &value;
}

// Timelines are sized from this, so there is exactly one frame per key. keysOf guarantees at least
// one key, which keeps every count - 1 index below in range.
int frameCount(const JsonValue& keys) { return static_cast<int>(keys.Size()); }

// A key without a numeric time is placed at 0.
float keyTime(const JsonValue& key) { return getFloat(key, "time", 0); }

// The keys of a curve timeline: setKey(key, frame) sets one key's values,
// false on a bad value; then comes its curve. The animation lasts to the
// last key.
template <typename T, typename SetKey>
bool readCurveKeys(const JsonValue& keys, T& timeline, float& duration, SetKey setKey) {
    // frame follows array order, and setKey and readCurve get the same frame number, so each curve
    // belongs to the key whose values it follows.
    int frame = 0;
    for (const JsonValue& key : keys.GetArray()) {
        if (!setKey(key, frame)) return false;
        readCurve(key, timeline, static_cast<size_t>(frame++));
    }
    // Stepping by T::ENTRIES lands on the first slot of the last frame, where setFrame stores the
    // time; with 3 keys it reads index 2 * ENTRIES. Duration takes the last key's time, not the
    // largest time among the keys.
    duration = MathUtil::max(duration, timeline.getFrames()[(frameCount(keys) - 1) * T::ENTRIES]);
    return true;
}

template <typename T>
int indexOf(Vector<T*>& items, const char* name) {
    // Linear scan by name: the first match wins, and -1 means no item has that name.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->getName() == String(name)) return static_cast<int>(i);
    return -1;
}
} // namespace

// Builds one Animation by running each timeline group in turn. Every group appends to the shared
// timelines list and raises duration to its own last key time, and the first failing group stops
// the rest.
bool SkeletonJsonReader::readAnimation(const JsonValue& map, const char* name) {
    Vector<Timeline*> timelines;
    float duration = 0;
    bool ok = true;
    if (const JsonValue* slots = member(map, "slots")) ok = readSlotTimelines(*slots, timelines, duration);
    if (ok)
        if (const JsonValue* bones = member(map, "bones")) ok = readBoneTimelines(*bones, timelines, duration);
    // Constraint timelines find their own "ik" and "transform" members inside map, so this runs
    // whenever the earlier groups succeeded.
    if (ok) ok = readConstraintTimelines(map, timelines, duration);
    if (ok)
        if (const JsonValue* paths = member(map, "path")) ok = readPathTimelines(*paths, timelines, duration);
    if (ok)
        if (const JsonValue* deform = member(map, "deform")) ok = readDeformTimelines(*deform, timelines, duration);
    if (ok) {
        const JsonValue* drawOrder = member(map, "drawOrder");
        // The camel-case key wins; the lower-case spelling is read only when the camel-case one is
        // absent.
        if (!drawOrder) drawOrder = member(map, "draworder");
        if (drawOrder) ok = readDrawOrderTimeline(*drawOrder, timelines, duration);
    }
    if (ok)
        if (const JsonValue* events = member(map, "events")) ok = readEventTimeline(*events, timelines, duration);
    if (!ok) {
        // Every reader adds each timeline to the list right after constructing it, so this loop
        // also frees timelines whose keys failed partway through.
        for (Timeline* timeline : timelines) delete timeline;
        return false;
    }
    // Only a fully read animation is added; its name is the member key passed in by
    // readAnimations.
    _data->getAnimations().add(new (__FILE__, __LINE__) Animation(name, timelines, duration));
    return true;
}

// Slot timelines nest slot name, then timeline type, then key array. An unknown slot, a non-object
// entry or an unknown type stops the whole read.
bool SkeletonJsonReader::readSlotTimelines(const JsonValue& slots, Vector<Timeline*>& timelines, float& duration) {
    if (!slots.IsObject()) return fail("Malformed slot timelines");
    for (JsonValue::ConstMemberIterator slotIt = slots.MemberBegin(); slotIt != slots.MemberEnd(); ++slotIt) {
        int slotIndex = _data->findSlotIndex(slotIt->name.GetString());
        if (slotIndex < 0) return fail("Timeline slot not found", slotIt->name.GetString());
        if (!slotIt->value.IsObject()) return fail("Malformed slot timelines", slotIt->name.GetString());
        for (JsonValue::ConstMemberIterator it = slotIt->value.MemberBegin(); it != slotIt->value.MemberEnd(); ++it) {
            const char* type = it->name.GetString();
            const JsonValue* keys = keysOf(it->value);
            if (!keys) {
                // An empty key array is accepted and produces no timeline; the other timeline
                // readers below handle it the same way.
                if (it->value.IsArray() && it->value.Empty()) continue;
                return fail("Malformed slot timeline", type);
            }
            int count = frameCount(*keys);
            if (std::strcmp(type, "attachment") == 0) {
                AttachmentTimeline* timeline = new (__FILE__, __LINE__) AttachmentTimeline(count);
                timelines.add(timeline);
                timeline->setSlotIndex(static_cast<size_t>(slotIndex));
                int frame = 0;
                for (const JsonValue& key : keys->GetArray()) {
                    const char* attachment = getString(key, "name");
                    // A key without a string name stores an empty String at that frame. Attachment
                    // keys carry no curve, so readCurve is not called for them.
                    timeline->setFrame(frame++, keyTime(key), attachment ? String(attachment) : String());
                }
                // Attachment frames hold only a time each, so the last key's time sits at count -
                // 1.
                duration = MathUtil::max(duration, timeline->getFrames()[count - 1]);
            } else if (std::strcmp(type, "color") == 0) {
                ColorTimeline* timeline = new (__FILE__, __LINE__) ColorTimeline(count);
                timelines.add(timeline);
                timeline->setSlotIndex(slotIndex);
                auto setKey = [&](const JsonValue& key, int frame) {
                    // A missing colour defaults to opaque white. With alpha, parseColor needs
                    // eight hex digits; for example "ff000080" gives 1, 0, 0 and 128/255.
                    float c[4] = {1, 1, 1, 1};
                    const char* text = getString(key, "color");
                    if (text && !parseColor(text, true, c)) return fail("Invalid timeline color", text);
                    timeline->setFrame(frame, keyTime(key), c[0], c[1], c[2], c[3]);
                    return true;
                };
                if (!readCurveKeys(*keys, *timeline, duration, setKey)) return false;
            } else if (std::strcmp(type, "twoColor") == 0) {
                TwoColorTimeline* timeline = new (__FILE__, __LINE__) TwoColorTimeline(count);
                timelines.add(timeline);
                timeline->setSlotIndex(slotIndex);
                auto setKey = [&](const JsonValue& key, int frame) {
                    // Light defaults to opaque white and dark to black. Dark is parsed from six
                    // digits without alpha, so dark[3] keeps its 1, and only the dark RGB reaches
                    // setFrame.
                    float light[4] = {1, 1, 1, 1}, dark[4] = {0, 0, 0, 1};
                    const char* lightText = getString(key, "light");
                    const char* darkText = getString(key, "dark");
                    if (lightText && !parseColor(lightText, true, light)) return fail("Invalid timeline color", lightText);
                    if (darkText && !parseColor(darkText, false, dark)) return fail("Invalid timeline color", darkText);
                    timeline->setFrame(frame, keyTime(key), light[0], light[1], light[2], light[3], dark[0], dark[1],
                                       dark[2]);
                    return true;
                };
                if (!readCurveKeys(*keys, *timeline, duration, setKey)) return false;
            } else {
                return fail("Unknown slot timeline type", type);
            }
        }
    }
    return true;
}

// Bone timelines mirror the slot layout of bone name, type and keys. Rotate has its own timeline
// with one angle per key; translate, scale and shear share the two-value x/y handling below.
bool SkeletonJsonReader::readBoneTimelines(const JsonValue& bones, Vector<Timeline*>& timelines, float& duration) {
    if (!bones.IsObject()) return fail("Malformed bone timelines");
    for (JsonValue::ConstMemberIterator boneIt = bones.MemberBegin(); boneIt != bones.MemberEnd(); ++boneIt) {
        int boneIndex = _data->findBoneIndex(boneIt->name.GetString());
        if (boneIndex < 0) return fail("Timeline bone not found", boneIt->name.GetString());
        if (!boneIt->value.IsObject()) return fail("Malformed bone timelines", boneIt->name.GetString());
        for (JsonValue::ConstMemberIterator it = boneIt->value.MemberBegin(); it != boneIt->value.MemberEnd(); ++it) {
            const char* type = it->name.GetString();
            const JsonValue* keys = keysOf(it->value);
            if (!keys) {
                if (it->value.IsArray() && it->value.Empty()) continue;
                return fail("Malformed bone timeline", type);
            }
            int count = frameCount(*keys);
            if (std::strcmp(type, "rotate") == 0) {
                RotateTimeline* timeline = new (__FILE__, __LINE__) RotateTimeline(count);
                timelines.add(timeline);
                timeline->setBoneIndex(boneIndex);
                auto setKey = [&](const JsonValue& key, int frame) {
                    timeline->setFrame(frame, keyTime(key), getFloat(key, "angle", 0));
                    return true;
                };
                if (!readCurveKeys(*keys, *timeline, duration, setKey)) return false;
                // Skips the shared x/y code below, which would otherwise reject "rotate" as an
                // unknown type.
                continue;
            }
            // ScaleTimeline and ShearTimeline are held through TranslateTimeline, so one setFrame
            // call serves all three types.
            TranslateTimeline* timeline;
            // Only translate values are multiplied by the skeleton scale; scale keys default to 1
            // and shear keys to 0. For example, with _scale 0.5 a translate x of 10 is stored as
            // 5, while a scale x of 10 stays 10.
            float scale = 1, defaultValue = 0;
            if (std::strcmp(type, "translate") == 0) {
                timeline = new (__FILE__, __LINE__) TranslateTimeline(count);
                scale = _scale;
            } else if (std::strcmp(type, "scale") == 0) {
                timeline = new (__FILE__, __LINE__) ScaleTimeline(count);
                defaultValue = 1;
            } else if (std::strcmp(type, "shear") == 0) {
                timeline = new (__FILE__, __LINE__) ShearTimeline(count);
            } else {
                return fail("Unknown bone timeline type", type);
            }
            timelines.add(timeline);
            timeline->setBoneIndex(boneIndex);
            auto setKey = [&](const JsonValue& key, int frame) {
                timeline->setFrame(frame, keyTime(key), getFloat(key, "x", defaultValue) * scale,
                                   getFloat(key, "y", defaultValue) * scale);
                return true;
            };
            if (!readCurveKeys(*keys, *timeline, duration, setKey)) return false;
        }
    }
    return true;
}

// Reads IK and transform constraint timelines straight from the animation map. Each constraint is
// found by name in the constraint lists already read, and its timeline is keyed by the
// constraint's index.
bool SkeletonJsonReader::readConstraintTimelines(const JsonValue& map, Vector<Timeline*>& timelines,
                                                 float& duration) {
    if (const JsonValue* ik = member(map, "ik")) {
        if (!ik->IsObject()) return fail("Malformed IK timelines");
        for (JsonValue::ConstMemberIterator it = ik->MemberBegin(); it != ik->MemberEnd(); ++it) {
            // IK and transform timelines are keyed directly by constraint name, with no type level
            // in between.
            int index = indexOf(_data->getIkConstraints(), it->name.GetString());
            if (index < 0) return fail("Timeline IK constraint not found", it->name.GetString());
            const JsonValue* keys = keysOf(it->value);
            if (!keys) {
                if (it->value.IsArray() && it->value.Empty()) continue;
                return fail("Malformed IK timeline", it->name.GetString());
            }
            int count = frameCount(*keys);
            IkConstraintTimeline* timeline = new (__FILE__, __LINE__) IkConstraintTimeline(count);
            timelines.add(timeline);
            timeline->setIkConstraintIndex(index);
            auto setKey = [&](const JsonValue& key, int frame) {
                // The defaults match readIkConstraints: mix 1, softness 0 scaled like a length,
                // and bendPositive true stored as 1 (false as -1).
                timeline->setFrame(frame, keyTime(key), getFloat(key, "mix", 1), getFloat(key, "softness", 0) * _scale,
                                   getBool(key, "bendPositive", true) ? 1 : -1, getBool(key, "compress", false),
                                   getBool(key, "stretch", false));
                return true;
            };
            if (!readCurveKeys(*keys, *timeline, duration, setKey)) return false;
        }
    }
    if (const JsonValue* transform = member(map, "transform")) {
        if (!transform->IsObject()) return fail("Malformed transform timelines");
        for (JsonValue::ConstMemberIterator it = transform->MemberBegin(); it != transform->MemberEnd(); ++it) {
            int index = indexOf(_data->getTransformConstraints(), it->name.GetString());
            if (index < 0) return fail("Timeline transform constraint not found", it->name.GetString());
            const JsonValue* keys = keysOf(it->value);
            if (!keys) {
                if (it->value.IsArray() && it->value.Empty()) continue;
                return fail("Malformed transform timeline", it->name.GetString());
            }
            int count = frameCount(*keys);
            TransformConstraintTimeline* timeline = new (__FILE__, __LINE__) TransformConstraintTimeline(count);
            timelines.add(timeline);
            timeline->setTransformConstraintIndex(index);
            // Every mix defaults to 1, matching readTransformConstraints.
            auto setKey = [&](const JsonValue& key, int frame) {
                timeline->setFrame(static_cast<size_t>(frame), keyTime(key), getFloat(key, "rotateMix", 1),
                                   getFloat(key, "translateMix", 1), getFloat(key, "scaleMix", 1),
                                   getFloat(key, "shearMix", 1));
                return true;
            };
            if (!readCurveKeys(*keys, *timeline, duration, setKey)) return false;
        }
    }
    return true;
}

// Path constraint timelines nest constraint name, then "position", "spacing" or "mix", then keys.
bool SkeletonJsonReader::readPathTimelines(const JsonValue& paths, Vector<Timeline*>& timelines, float& duration) {
    if (!paths.IsObject()) return fail("Malformed path timelines");
    for (JsonValue::ConstMemberIterator pathIt = paths.MemberBegin(); pathIt != paths.MemberEnd(); ++pathIt) {
        int index = _data->findPathConstraintIndex(pathIt->name.GetString());
        if (index < 0) return fail("Timeline path constraint not found", pathIt->name.GetString());
        if (!pathIt->value.IsObject()) return fail("Malformed path timelines", pathIt->name.GetString());
        // The constraint's position and spacing modes decide below whether its keys are scaled.
        PathConstraintData& data = *_data->getPathConstraints()[static_cast<size_t>(index)];
        for (JsonValue::ConstMemberIterator it = pathIt->value.MemberBegin(); it != pathIt->value.MemberEnd(); ++it) {
            const char* type = it->name.GetString();
            const JsonValue* keys = keysOf(it->value);
            if (!keys) {
                if (it->value.IsArray() && it->value.Empty()) continue;
                return fail("Malformed path timeline", type);
            }
            int count = frameCount(*keys);
            // The value is read from the member named like the type, so a spacing key's value
            // comes from "spacing". PathConstraintSpacingTimeline is held through the position
            // timeline type so that both can share one setKey.
            bool position = std::strcmp(type, "position") == 0;
            if (position || std::strcmp(type, "spacing") == 0) {
                PathConstraintPositionTimeline* timeline;
                // Scaling follows readPathConstraints: position is scaled only in fixed mode, and
                // spacing in length or fixed mode. Percent values are left as they are.
                float scale = 1;
                if (position) {
                    timeline = new (__FILE__, __LINE__) PathConstraintPositionTimeline(count);
                    if (data.getPositionMode() == PositionMode_Fixed) scale = _scale;
                } else {
                    timeline = new (__FILE__, __LINE__) PathConstraintSpacingTimeline(count);
                    if (data.getSpacingMode() == SpacingMode_Length || data.getSpacingMode() == SpacingMode_Fixed)
                        scale = _scale;
                }
                timelines.add(timeline);
                timeline->setPathConstraintIndex(index);
                auto setKey = [&](const JsonValue& key, int frame) {
                    timeline->setFrame(frame, keyTime(key), getFloat(key, type, 0) * scale);
                    return true;
                };
                if (!readCurveKeys(*keys, *timeline, duration, setKey)) return false;
            } else if (std::strcmp(type, "mix") == 0) {
                PathConstraintMixTimeline* timeline = new (__FILE__, __LINE__) PathConstraintMixTimeline(count);
                timelines.add(timeline);
                timeline->setPathConstraintIndex(index);
                auto setKey = [&](const JsonValue& key, int frame) {
                    // Both mixes default to 1.
                    timeline->setFrame(frame, keyTime(key), getFloat(key, "rotateMix", 1),
                                       getFloat(key, "translateMix", 1));
                    return true;
                };
                if (!readCurveKeys(*keys, *timeline, duration, setKey)) return false;
            } else {
                return fail("Unknown path timeline type", type);
            }
        }
    }
    return true;
}

// Deform timelines nest skin, slot and attachment names. The attachment must be a VertexAttachment
// that the named skin holds for that slot.
bool SkeletonJsonReader::readDeformTimelines(const JsonValue& deform, Vector<Timeline*>& timelines, float& duration) {
    if (!deform.IsObject()) return fail("Malformed deform timelines");
    for (JsonValue::ConstMemberIterator skinIt = deform.MemberBegin(); skinIt != deform.MemberEnd(); ++skinIt) {
        Skin* skin = _data->findSkin(skinIt->name.GetString());
        if (!skin) return fail("Deform skin not found", skinIt->name.GetString());
        if (!skinIt->value.IsObject()) return fail("Malformed deform timelines", skinIt->name.GetString());
        for (JsonValue::ConstMemberIterator slotIt = skinIt->value.MemberBegin(); slotIt != skinIt->value.MemberEnd();
             ++slotIt) {
            int slotIndex = _data->findSlotIndex(slotIt->name.GetString());
            if (slotIndex < 0) return fail("Deform slot not found", slotIt->name.GetString());
            if (!slotIt->value.IsObject()) return fail("Malformed deform timelines", slotIt->name.GetString());
            for (JsonValue::ConstMemberIterator it = slotIt->value.MemberBegin(); it != slotIt->value.MemberEnd();
                 ++it) {
                Attachment* found = skin->getAttachment(static_cast<size_t>(slotIndex), it->name.GetString());
                if (!found || !found->getRTTI().instanceOf(VertexAttachment::rtti))
                    return fail("Deform attachment not found", it->name.GetString());
                VertexAttachment* attachment = static_cast<VertexAttachment*>(found);
                const JsonValue* keys = keysOf(it->value);
                if (!keys) {
                    if (it->value.IsArray() && it->value.Empty()) continue;
                    return fail("Malformed deform timeline", it->name.GetString());
                }
                // A weighted attachment stores x, y and weight for each bone influence, so its
                // deformed form keeps two of every three setup floats. Unweighted setup vertices
                // are already x/y pairs. For example, 12 weighted setup floats give 8 deform
                // values.
                bool weighted = attachment->getBones().size() > 0;
                Vector<float>& setup = attachment->getVertices();
                size_t deformLength = weighted ? setup.size() / 3 * 2 : setup.size();
                int count = frameCount(*keys);
                DeformTimeline* timeline = new (__FILE__, __LINE__) DeformTimeline(count);
                timelines.add(timeline);
                timeline->setSlotIndex(slotIndex);
                timeline->setAttachment(attachment);
                int frame = 0;
                Vector<float> values;
                for (const JsonValue& key : keys->GetArray()) {
                    // Each key charges its full value array to the read budget before anything is
                    // filled, so the total for all keys stays within what read() allowed for this
                    // input.
                    if (!_budget.take(deformLength * sizeof(float))) return fail("Skeleton data too large");
                    values.clear();
                    const JsonValue* vertices = member(key, "vertices");
                    // A key without vertices stores zeros for a weighted attachment and a copy of
                    // the setup vertices for an unweighted one.
                    if (!vertices || !vertices->IsArray()) {
                        if (weighted)
                            values.setSize(deformLength, 0);
                        else
                            values.clearAndAddAll(setup);
                    } else {
                        values.setSize(deformLength, 0);
                        int offset = getInt(key, "offset", 0);
                        // The size check is written as a subtraction so no sum can overflow. For
                        // example, with deformLength 6 and offset 4, at most 2 values are allowed.
                        if (offset < 0 || static_cast<size_t>(offset) > deformLength ||
                            vertices->Size() > deformLength - static_cast<size_t>(offset))
                            return fail("Deform vertices out of range", it->name.GetString());
                        size_t i = static_cast<size_t>(offset);
                        for (const JsonValue& v : vertices->GetArray()) {
                            if (!v.IsNumber()) return fail("Non-numeric deform vertex", it->name.GetString());
                            // Values are written from offset onward, and the rest stay 0. With
                            // deformLength 6, offset 2 and vertices [a, b], values become [0, 0,
                            // a*s, b*s, 0, 0].
                            values[i++] = toFloat(v) * _scale;
                        }
                        // Unweighted keys become absolute positions by adding the setup vertices;
                        // weighted keys stay as offsets.
                        if (!weighted)
                            for (size_t k = 0; k < deformLength; ++k) values[k] += setup[k];
                    }
                    timeline->setFrame(frame, keyTime(key), values);
                    readCurve(key, *timeline, static_cast<size_t>(frame++));
                }
                // Deform frames hold only a time each, as attachment frames do.
                duration = MathUtil::max(duration, timeline->getFrames()[static_cast<size_t>(count - 1)]);
            }
        }
    }
    return true;
}

// Each array element is one draw order key. A key with an "offsets" array lists the slots that
// move; a key without one passes an empty order.
bool SkeletonJsonReader::readDrawOrderTimeline(const JsonValue& value, Vector<Timeline*>& timelines,
                                               float& duration) {
    const JsonValue* keys = keysOf(value);
    if (!keys) return value.IsArray() && value.Empty() ? true : fail("Malformed draw order timeline");
    int count = frameCount(*keys);
    size_t slotCount = _data->getSlots().size();
    DrawOrderTimeline* timeline = new (__FILE__, __LINE__) DrawOrderTimeline(count);
    timelines.add(timeline);
    size_t frame = 0;
    Vector<int> order, slotIndexes, offsets;
    for (const JsonValue& key : keys->GetArray()) {
        // Each key is charged one int per slot, whether or not it has offsets.
        if (!_budget.take(slotCount * sizeof(int))) return fail("Skeleton data too large");
        order.clear();
        const JsonValue* changes = member(key, "offsets");
        if (changes && changes->IsArray()) {
            slotIndexes.clear();
            offsets.clear();
            for (const JsonValue& change : changes->GetArray()) {
                const char* slotName = getString(change, "slot");
                // A change without a string slot name fails with a null detail, so only the
                // message is reported.
                int slotIndex = slotName ? _data->findSlotIndex(slotName) : -1;
                if (slotIndex < 0) return fail("Draw order slot not found", slotName);
                slotIndexes.add(slotIndex);
                offsets.add(getInt(change, "offset", 0));
            }
            // buildDrawOrder fills order from the listed moves; its false result is reported as
            // invalid offsets.
            if (!buildDrawOrder(slotCount, slotIndexes, offsets, order)) return fail("Invalid draw order offsets");
        }
        timeline->setFrame(frame++, keyTime(key), order);
    }
    duration = MathUtil::max(duration, timeline->getFrames()[static_cast<size_t>(count - 1)]);
    return true;
}

// Event keys must name an event from the "events" section, which read() fills before animations
// are read.
bool SkeletonJsonReader::readEventTimeline(const JsonValue& value, Vector<Timeline*>& timelines, float& duration) {
    const JsonValue* keys = keysOf(value);
    if (!keys) return value.IsArray() && value.Empty() ? true : fail("Malformed event timeline");
    int count = frameCount(*keys);
    EventTimeline* timeline = new (__FILE__, __LINE__) EventTimeline(count);
    timelines.add(timeline);
    size_t frame = 0;
    for (const JsonValue& key : keys->GetArray()) {
        const char* name = getString(key, "name");
        EventData* data = name ? _data->findEvent(name) : nullptr;
        if (!data) return fail("Event not found", name);
        // The charge is made before the Event is created and counts the event's default string
        // plus the object size.
        if (!_budget.take(data->getStringValue().length() + sizeof(Event))) return fail("Skeleton data too large");
        Event* event = new (__FILE__, __LINE__) Event(keyTime(key), *data);
        // int and float fall back to the event data's values; the string is set only when the key
        // has one.
        event->setIntValue(getInt(key, "int", data->getIntValue()));
        event->setFloatValue(getFloat(key, "float", data->getFloatValue()));
        if (const char* text = getString(key, "string")) event->setStringValue(text);
        // Volume and balance are read only for events whose data has an audio path.
        if (data->getAudioPath().buffer()) {
            event->setVolume(getFloat(key, "volume", 1));
            event->setBalance(getFloat(key, "balance", 0));
        }
        timeline->setFrame(frame++, event);
    }
    // The last event's time sets the duration.
    duration = MathUtil::max(duration, timeline->getFrames()[static_cast<size_t>(count - 1)]);
    return true;
}

} // namespace spine
