// The animations of the binary reader.

#include "editor-support/spine/SkeletonBinaryReader.h"

#include "editor-support/spine/Animation.h"
#include "editor-support/spine/AttachmentTimeline.h"
#include "editor-support/spine/ColorTimeline.h"
#include "editor-support/spine/DeformTimeline.h"
#include "editor-support/spine/DrawOrderTimeline.h"
#include "editor-support/spine/Event.h"
#include "editor-support/spine/EventData.h"
#include "editor-support/spine/EventTimeline.h"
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
#include "editor-support/spine/TransformConstraintTimeline.h"
#include "editor-support/spine/TranslateTimeline.h"
#include "editor-support/spine/TwoColorTimeline.h"
#include "editor-support/spine/VertexAttachment.h"

namespace spine {

namespace {
// Curve type byte written after every key except the last of a curve timeline.
constexpr unsigned char kCurveLinear = 0, kCurveStepped = 1, kCurveBezier = 2;

// Extracts the byte at the given shift and scales it to 0..1, e.g. a byte of 128 gives 128/255 ≈
// 0.502.
float channel(uint32_t rgba, int shift) { return static_cast<float>((rgba >> shift) & 0xFF) / 255.0f; }

// Frame counts are ints in the timelines; each frame takes at least a float.
bool frameCountOf(BinaryInput& input, int& frameCount) {
    size_t count = 0;
    // Counts above 0x7FFFFFFF are refused so the cast to int below cannot go negative.
    if (!input.readCount(count, 4) || count > 0x7FFFFFFF) return false;
    frameCount = static_cast<int>(count);
    return true;
}
} // namespace

// Applies the curve between a frame and the next. Each branch returns intact(), so a truncated
// read here fails the whole timeline. fail is reached only while the input is still intact.
bool SkeletonBinaryReader::readCurve(CurveTimeline& timeline, size_t frame) {
    switch (_input.readByte()) {
    case kCurveLinear:
        return intact();
    case kCurveStepped:
        timeline.setStepped(frame);
        return intact();
    case kCurveBezier: {
        float cx1 = _input.readFloat(), cy1 = _input.readFloat(), cx2 = _input.readFloat(), cy2 = _input.readFloat();
        timeline.setCurve(frame, cx1, cy1, cx2, cy2);
        return intact();
    }
    default:
        return intact() && fail("Unknown curve type");
    }
}

// Reads one key per frame, plus a curve after every frame but the last. With T::ENTRIES values per
// frame, the last key's time sits at (frameCount - 1) * ENTRIES, and duration grows to it. Callers
// skip zero frames, so last is never -1.
template <typename T, typename ReadKey>
bool SkeletonBinaryReader::readCurveKeys(T& timeline, int frameCount, float& duration, ReadKey readKey) {
    int last = frameCount - 1;
    for (int frame = 0; frame < frameCount; ++frame) {
        readKey(frame);
        if (frame < last && !readCurve(timeline, static_cast<size_t>(frame))) return false;
    }
    if (!intact()) return false;
    duration = MathUtil::max(duration, timeline.getFrames()[static_cast<size_t>(last) * T::ENTRIES]);
    return true;
}

// The sections are read in a fixed order, each consuming its part of the stream. Every timeline is
// added to the list as soon as it is made, so on any failure the partly filled one is deleted with
// the rest and no Animation is added.
bool SkeletonBinaryReader::readAnimation(const String& name) {
    Vector<Timeline*> timelines;
    float duration = 0;
    bool ok = readSlotTimelines(timelines, duration) && readBoneTimelines(timelines, duration) &&
              readConstraintTimelines(timelines, duration) && readPathTimelines(timelines, duration) &&
              readDeformTimelines(timelines, duration) && readDrawOrderTimeline(timelines, duration) &&
              readEventTimeline(timelines, duration);
    if (!ok) {
        for (Timeline* timeline : timelines) delete timeline;
        return false;
    }
    _data->getAnimations().add(new (__FILE__, __LINE__) Animation(name, timelines, duration));
    return true;
}

// Layout: group count, then for each group an owner index, a timeline count, and for each timeline
// a type byte and frame count. A timeline with zero frames has no body and is skipped. An owner
// index at or above ownerCount fails with the given message.
template <typename ReadTimeline>
bool SkeletonBinaryReader::readTimelineGroups(size_t ownerCount, const char* ownerOutOfRange,
                                              ReadTimeline readTimeline) {
    size_t groupCount = 0;
    if (!_input.readCount(groupCount)) return intact();
    for (size_t i = 0; i < groupCount; ++i) {
        size_t owner = 0, timelineCount = 0;
        if (!_input.readIndex(ownerCount, owner)) return fail(ownerOutOfRange);
        if (!_input.readCount(timelineCount)) return intact();
        for (size_t t = 0; t < timelineCount; ++t) {
            unsigned char type = _input.readByte();
            int frameCount = 0;
            if (!frameCountOf(_input, frameCount)) return intact() && fail("Frame count out of range");
            if (frameCount == 0) continue;
            if (!readTimeline(owner, type, frameCount) || !intact()) return false;
        }
    }
    return true;
}

// Slot timeline types: 0 attachment, 1 color, 2 two-color; any other byte fails.
bool SkeletonBinaryReader::readSlotTimelines(Vector<Timeline*>& timelines, float& duration) {
    auto readTimeline = [&](size_t slotIndex, unsigned char type, int frameCount) {
        switch (type) {
        case 0: {
            AttachmentTimeline* timeline = new (__FILE__, __LINE__) AttachmentTimeline(frameCount);
            timelines.add(timeline);
            timeline->setSlotIndex(slotIndex);
            for (int frame = 0; frame < frameCount; ++frame) {
                float time = _input.readFloat();
                String attachment;
                if (!readRef(attachment)) return intact() && false;
                timeline->setFrame(frame, time, attachment);
            }
            // Attachment frames hold one value each, so the last time is at frameCount - 1. These
            // keys carry no curves.
            duration = MathUtil::max(duration, timeline->getFrames()[static_cast<size_t>(frameCount - 1)]);
            return true;
        }
        case 1: {
            ColorTimeline* timeline = new (__FILE__, __LINE__) ColorTimeline(frameCount);
            timelines.add(timeline);
            timeline->setSlotIndex(static_cast<int>(slotIndex));
            auto readKey = [&](int frame) {
                float time = _input.readFloat();
                // Packed as RGBA with red in the top byte, e.g. shift 24 gives red and shift 0
                // gives alpha.
                uint32_t rgba = _input.readUInt32();
                timeline->setFrame(frame, time, channel(rgba, 24), channel(rgba, 16), channel(rgba, 8),
                                   channel(rgba, 0));
            };
            return readCurveKeys(*timeline, frameCount, duration, readKey);
        }
        case 2: {
            TwoColorTimeline* timeline = new (__FILE__, __LINE__) TwoColorTimeline(frameCount);
            timelines.add(timeline);
            timeline->setSlotIndex(static_cast<int>(slotIndex));
            auto readKey = [&](int frame) {
                float time = _input.readFloat();
                uint32_t light = _input.readUInt32(), dark = _input.readUInt32();
                // The dark color uses only its lower three bytes; no dark alpha is read.
                timeline->setFrame(frame, time, channel(light, 24), channel(light, 16), channel(light, 8),
                                   channel(light, 0), channel(dark, 16), channel(dark, 8), channel(dark, 0));
            };
            return readCurveKeys(*timeline, frameCount, duration, readKey);
        }
        default:
            return intact() && fail("Unknown slot timeline type");
        }
    };
    return readTimelineGroups(_data->getSlots().size(), "Timeline slot out of range", readTimeline);
}

// Bone timeline types: 0 rotate; 1, 2 and 3 share TranslateTimeline's frame layout. Only type 1
// multiplies its values by _scale, so with scale 0.5 a key x of 10 becomes 5, while scale and
// shear keys stay as read.
bool SkeletonBinaryReader::readBoneTimelines(Vector<Timeline*>& timelines, float& duration) {
    auto readTimeline = [&](size_t boneIndex, unsigned char type, int frameCount) {
        if (type == 0) {
            RotateTimeline* timeline = new (__FILE__, __LINE__) RotateTimeline(frameCount);
            timelines.add(timeline);
            timeline->setBoneIndex(static_cast<int>(boneIndex));
            auto readKey = [&](int frame) {
                float time = _input.readFloat(), degrees = _input.readFloat();
                timeline->setFrame(frame, time, degrees);
            };
            return readCurveKeys(*timeline, frameCount, duration, readKey);
        }
        if (type > 3) return intact() && fail("Unknown bone timeline type");
        TranslateTimeline* timeline;
        float scale = 1;
        if (type == 1) {
            timeline = new (__FILE__, __LINE__) TranslateTimeline(frameCount);
            scale = _scale;
        } else if (type == 2) {
            timeline = new (__FILE__, __LINE__) ScaleTimeline(frameCount);
        } else {
            timeline = new (__FILE__, __LINE__) ShearTimeline(frameCount);
        }
        timelines.add(timeline);
        timeline->setBoneIndex(static_cast<int>(boneIndex));
        auto readKey = [&](int frame) {
            float time = _input.readFloat(), x = _input.readFloat(), y = _input.readFloat();
            timeline->setFrame(frame, time, x * scale, y * scale);
        };
        return readCurveKeys(*timeline, frameCount, duration, readKey);
    };
    return readTimelineGroups(_data->getBones().size(), "Timeline bone out of range", readTimeline);
}

// IK, then transform constraint timelines. Each is a count of entries with an index and a frame
// count, but no type byte, since each kind has one timeline type.
bool SkeletonBinaryReader::readConstraintTimelines(Vector<Timeline*>& timelines, float& duration) {
    size_t count = 0;
    if (!_input.readCount(count)) return intact();
    for (size_t i = 0; i < count; ++i) {
        size_t index = 0;
        int frameCount = 0;
        if (!_input.readIndex(_data->getIkConstraints().size(), index)) return fail("Timeline IK constraint out of range");
        if (!frameCountOf(_input, frameCount)) return intact() && fail("Frame count out of range");
        if (frameCount == 0) continue;
        IkConstraintTimeline* timeline = new (__FILE__, __LINE__) IkConstraintTimeline(frameCount);
        timelines.add(timeline);
        timeline->setIkConstraintIndex(static_cast<int>(index));
        auto readKey = [&](int frame) {
            // Softness is a distance, so it is scaled like translation; mix is a ratio and is not.
            float time = _input.readFloat(), mix = _input.readFloat(), softness = _input.readFloat() * _scale;
            // Bend direction is read as a signed byte so negative directions survive.
            int bend = _input.readSByte();
            bool compress = _input.readBool(), stretch = _input.readBool();
            timeline->setFrame(frame, time, mix, softness, bend, compress, stretch);
        };
        if (!readCurveKeys(*timeline, frameCount, duration, readKey)) return false;
    }

    if (!_input.readCount(count)) return intact();
    for (size_t i = 0; i < count; ++i) {
        size_t index = 0;
        int frameCount = 0;
        if (!_input.readIndex(_data->getTransformConstraints().size(), index))
            return fail("Timeline transform constraint out of range");
        if (!frameCountOf(_input, frameCount)) return intact() && fail("Frame count out of range");
        if (frameCount == 0) continue;
        TransformConstraintTimeline* timeline = new (__FILE__, __LINE__) TransformConstraintTimeline(frameCount);
        timelines.add(timeline);
        timeline->setTransformConstraintIndex(static_cast<int>(index));
        auto readKey = [&](int frame) {
            float time = _input.readFloat(), rotate = _input.readFloat(), translate = _input.readFloat();
            float scale = _input.readFloat(), shear = _input.readFloat();
            timeline->setFrame(static_cast<size_t>(frame), time, rotate, translate, scale, shear);
        };
        if (!readCurveKeys(*timeline, frameCount, duration, readKey)) return false;
    }
    return true;
}

// Types 0 position and 1 spacing scale their value only in modes that measure length: position in
// fixed mode, spacing in length or fixed mode. Percent values stay as read. Type 2 is the rotate
// and translate mix.
bool SkeletonBinaryReader::readPathTimelines(Vector<Timeline*>& timelines, float& duration) {
    auto readTimeline = [&](size_t index, unsigned char type, int frameCount) {
        // readTimelineGroups has already checked index against the path constraint count.
        PathConstraintData& data = *_data->getPathConstraints()[index];
        if (type == 0 || type == 1) {
            PathConstraintPositionTimeline* timeline;
            float scale = 1;
            if (type == 0) {
                timeline = new (__FILE__, __LINE__) PathConstraintPositionTimeline(frameCount);
                if (data.getPositionMode() == PositionMode_Fixed) scale = _scale;
            } else {
                timeline = new (__FILE__, __LINE__) PathConstraintSpacingTimeline(frameCount);
                if (data.getSpacingMode() == SpacingMode_Length || data.getSpacingMode() == SpacingMode_Fixed)
                    scale = _scale;
            }
            timelines.add(timeline);
            timeline->setPathConstraintIndex(static_cast<int>(index));
            auto readKey = [&](int frame) {
                float time = _input.readFloat(), value = _input.readFloat();
                timeline->setFrame(frame, time, value * scale);
            };
            return readCurveKeys(*timeline, frameCount, duration, readKey);
        }
        if (type != 2) return intact() && fail("Unknown path timeline type");
        PathConstraintMixTimeline* timeline = new (__FILE__, __LINE__) PathConstraintMixTimeline(frameCount);
        timelines.add(timeline);
        timeline->setPathConstraintIndex(static_cast<int>(index));
        auto readKey = [&](int frame) {
            float time = _input.readFloat(), rotate = _input.readFloat(), translate = _input.readFloat();
            timeline->setFrame(frame, time, rotate, translate);
        };
        return readCurveKeys(*timeline, frameCount, duration, readKey);
    };
    return readTimelineGroups(_data->getPathConstraints().size(), "Timeline path constraint out of range",
                              readTimeline);
}

// Nested as skin → slot → attachment key, each index checked against the data. The key must name a
// vertex attachment of that skin for that slot. For weighted vertices the deform length is size /
// 3 * 2, e.g. 12 stored floats give 8 values; otherwise it is the vertex count as stored.
bool SkeletonBinaryReader::readDeformTimelines(Vector<Timeline*>& timelines, float& duration) {
    size_t skinCount = 0;
    if (!_input.readCount(skinCount)) return intact();
    for (size_t s = 0; s < skinCount; ++s) {
        size_t skinIndex = 0, slotCount = 0;
        if (!_input.readIndex(_data->getSkins().size(), skinIndex)) return fail("Deform skin out of range");
        Skin* skin = _data->getSkins()[skinIndex];
        if (!_input.readCount(slotCount)) return intact();
        for (size_t i = 0; i < slotCount; ++i) {
            size_t slotIndex = 0, keyCount = 0;
            if (!_input.readIndex(_data->getSlots().size(), slotIndex)) return fail("Deform slot out of range");
            if (!_input.readCount(keyCount)) return intact();
            for (size_t k = 0; k < keyCount; ++k) {
                String key;
                if (!readRef(key)) return intact() && false;
                Attachment* found = key.buffer() ? skin->getAttachment(slotIndex, key) : nullptr;
                if (!found || !found->getRTTI().instanceOf(VertexAttachment::rtti))
                    return fail("Deform attachment not found", key.buffer());
                VertexAttachment* attachment = static_cast<VertexAttachment*>(found);
                bool weighted = attachment->getBones().size() > 0;
                Vector<float>& setup = attachment->getVertices();
                size_t deformLength = weighted ? setup.size() / 3 * 2 : setup.size();

                int frameCount = 0;
                if (!frameCountOf(_input, frameCount)) return intact() && fail("Frame count out of range");
                if (frameCount == 0) continue;
                int last = frameCount - 1;
                DeformTimeline* timeline = new (__FILE__, __LINE__) DeformTimeline(frameCount);
                timelines.add(timeline);
                timeline->setSlotIndex(static_cast<int>(slotIndex));
                timeline->setAttachment(attachment);
                Vector<float> values;
                for (int frame = 0; frame < frameCount; ++frame) {
                    // Each frame charges its full value array to the budget before reading, so
                    // many frames cannot build arbitrarily large data.
                    if (!_budget.take(deformLength * sizeof(float))) return fail("Skeleton data too large");
                    float time = _input.readFloat();
                    // end holds how many values follow, counted from start. For example,
                    // deformLength 8, start 2, end 4 fills values 2 to 5 and zeroes the rest. end
                    // 0 gives zeros when weighted, or a copy of the setup vertices.
                    size_t end = _input.readVarint();
                    values.clear();
                    if (end == 0) {
                        if (weighted)
                            values.setSize(deformLength, 0);
                        else
                            values.clearAndAddAll(setup);
                    } else {
                        size_t start = _input.readVarint();
                        if (!intact()) return false;
                        // Written as end > deformLength - start so start + end cannot overflow
                        // before the comparison.
                        if (start > deformLength || end > deformLength - start)
                            return fail("Deform vertices out of range", key.buffer());
                        // Each value takes four bytes, so a count larger than the bytes left fails
                        // before any float is read.
                        if (end > _input.remaining() / 4) return fail("Deform vertices truncated", key.buffer());
                        values.setSize(deformLength, 0);
                        for (size_t v = start; v < start + end; ++v) values[v] = _input.readFloat() * _scale;
                        // Unweighted frames are stored as absolute positions by adding the setup
                        // vertices to the read offsets.
                        if (!weighted)
                            for (size_t v = 0; v < deformLength; ++v) values[v] += setup[v];
                    }
                    timeline->setFrame(frame, time, values);
                    if (frame < last && !readCurve(*timeline, static_cast<size_t>(frame))) return false;
                }
                if (!intact()) return false;
                duration = MathUtil::max(duration, timeline->getFrames()[static_cast<size_t>(last)]);
            }
        }
    }
    return true;
}

// A single timeline for the whole animation. Each frame lists how many slots move, and each moving
// slot comes with an index and an offset. A frame with no offsets passes an empty order to
// setFrame. The full slot order is charged to the budget only when something moves.
bool SkeletonBinaryReader::readDrawOrderTimeline(Vector<Timeline*>& timelines, float& duration) {
    int frameCount = 0;
    if (!frameCountOf(_input, frameCount)) return intact() && fail("Frame count out of range");
    if (frameCount == 0) return true;
    size_t slotCount = _data->getSlots().size();
    DrawOrderTimeline* timeline = new (__FILE__, __LINE__) DrawOrderTimeline(frameCount);
    timelines.add(timeline);
    Vector<int> order, slotIndexes, offsets;
    for (int frame = 0; frame < frameCount; ++frame) {
        float time = _input.readFloat();
        size_t offsetCount = 0;
        if (!_input.readCount(offsetCount, 2)) return intact() && fail("Draw order truncated");
        // More offsets than slots cannot each name a distinct slot, so the count is rejected
        // before any index is read.
        if (offsetCount > slotCount) return fail("Invalid draw order offsets");
        if (offsetCount > 0 && !_budget.take(slotCount * sizeof(int))) return fail("Skeleton data too large");
        order.clear();
        slotIndexes.clear();
        offsets.clear();
        for (size_t i = 0; i < offsetCount; ++i) {
            size_t slotIndex = 0;
            if (!_input.readIndex(slotCount, slotIndex)) return fail("Draw order slot out of range");
            slotIndexes.add(static_cast<int>(slotIndex));
            offsets.add(static_cast<int>(_input.readVarint()));  // negative offsets take five bytes
        }
        if (!intact()) return false;
        if (offsetCount > 0 && !buildDrawOrder(slotCount, slotIndexes, offsets, order))
            return fail("Invalid draw order offsets");
        timeline->setFrame(static_cast<size_t>(frame), time, order);
    }
    duration = MathUtil::max(duration, timeline->getFrames()[static_cast<size_t>(frameCount - 1)]);
    return true;
}

// Each frame names an event by index, followed by an int, a float and an optional string. Volume
// and balance follow only when the event's data has an audio path. The budget is charged for the
// default string length plus one Event, before the Event is made.
bool SkeletonBinaryReader::readEventTimeline(Vector<Timeline*>& timelines, float& duration) {
    int frameCount = 0;
    if (!frameCountOf(_input, frameCount)) return intact() && fail("Frame count out of range");
    if (frameCount == 0) return true;
    EventTimeline* timeline = new (__FILE__, __LINE__) EventTimeline(frameCount);
    timelines.add(timeline);
    for (int frame = 0; frame < frameCount; ++frame) {
        float time = _input.readFloat();
        size_t eventIndex = 0;
        if (!_input.readIndex(_data->getEvents().size(), eventIndex)) return fail("Event out of range");
        EventData& data = *_data->getEvents()[eventIndex];
        if (!_budget.take(data.getStringValue().length() + sizeof(Event))) return fail("Skeleton data too large");
        Event* event = new (__FILE__, __LINE__) Event(time, data);
        event->setIntValue(_input.readSignedVarint());
        event->setFloatValue(_input.readFloat());
        if (_input.readBool()) {
            String text;
            _input.readString(text);
            // A string read with a null buffer is stored as an empty string.
            event->setStringValue(text.buffer() ? text : String(""));
        }
        if (data.getAudioPath().buffer()) {
            event->setVolume(_input.readFloat());
            event->setBalance(_input.readFloat());
        }
        timeline->setFrame(static_cast<size_t>(frame), event);
        // Checked after the frame is stored, so a truncated read stops here with that event
        // already set in the timeline.
        if (!intact()) return false;
    }
    duration = MathUtil::max(duration, timeline->getFrames()[static_cast<size_t>(frameCount - 1)]);
    return true;
}

} // namespace spine
