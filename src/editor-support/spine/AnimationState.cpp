/*
 * Plays animations on numbered tracks over a skeleton. update advances each track's current entry,
 * starts its queued next entry once due and retires finished mixes, and apply poses the skeleton
 * from every track, blending each entry with the chain of entries it mixes out from. Entries link
 * through _next (queued on the track), _mixingFrom and _mixingTo. Listener calls are never made
 * directly: start, interrupt, end, complete, event and dispose are queued and sent by drain, which
 * then unlinks and deletes disposed entries. Timeline modes are recomputed in apply whenever a
 * start or end was queued since the last apply.
 */
#include "editor-support/spine/AnimationState.h"

#include "editor-support/spine/Animation.h"
#include "editor-support/spine/AnimationStateData.h"
#include "editor-support/spine/AttachmentTimeline.h"
#include "editor-support/spine/Bone.h"
#include "editor-support/spine/BoneData.h"
#include "editor-support/spine/DrawOrderTimeline.h"
#include "editor-support/spine/Event.h"
#include "editor-support/spine/EventTimeline.h"
#include "editor-support/spine/MathUtil.h"
#include "editor-support/spine/RotateTimeline.h"
#include "editor-support/spine/SkeletonData.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/Slot.h"
#include "editor-support/spine/SlotData.h"

#include <cfloat>

namespace spine {

namespace {
// How an entry applies each timeline while other entries mix.
enum TimelineMode {
    Subsequent = 0,  // the property was set by an earlier entry: track blend
    First,           // the first to set it: from the setup pose
    HoldSubsequent,  // mixing into a holdPrevious entry, property seen before
    HoldFirst,       // held at full alpha until the entries after it take over
    HoldMix          // held, fading as a later entry lacking it mixes in
};

// Slot attachment states relative to the state's per-frame counter.
constexpr int kSetup = 1;
// apply raises _unkeyedState by 2 each time, so these offsets give marks fresh to the current
// frame, and marks from earlier frames compare at or below the counter.
constexpr int kCurrent = 2;

// Exact match, so a subclass of the given timeline type is not treated as it.
bool isTimeline(Timeline* timeline, const RTTI& type) { return timeline->getRTTI().isExactly(type); }
} // namespace

// A single shared instance, built on first use, with no timelines and zero duration; the
// empty-animation methods mix tracks out with it.
Animation* AnimationState::getEmptyAnimation() {
    static Vector<Timeline*> none;
    static Animation* empty = new (__FILE__, __LINE__) Animation(String("<empty>"), none, 0);
    return empty;
}

AnimationState::AnimationState(AnimationStateData* data) : _data(data) {}

// Entries can be reachable from several places at once (a track, a mix chain, the queue,
// _finished), so each is collected once; all are told of disposal before any is freed.
AnimationState::~AnimationState() {
    Vector<TrackEntry*> live;
    auto collect = [&live](TrackEntry* entry) {
        if (entry && !live.contains(entry)) live.add(entry);
    };
    for (TrackEntry* entry : _tracks) {
        for (TrackEntry* e = entry; e; e = e->_mixingFrom) collect(e);
        for (TrackEntry* e = entry ? entry->_next : nullptr; e; e = e->_next) collect(e);
    }
    for (QueuedEvent& item : _queue) collect(item.entry);
    for (TrackEntry* entry : _finished) collect(entry);
    for (TrackEntry* entry : live) {
        if (!entry->_disposed) {
            entry->_disposed = true;
            entry->notify(this, EventType_Dispose, nullptr);
        }
    }
    for (TrackEntry* entry : live) delete entry;
}

void AnimationState::destroy() {
    // Inside drain a listener may be running, so deletion is left to drain, which stops its loop
    // and deletes this.
    if (_draining) {
        _destroyPending = true;
        return;
    }
    delete this;
}

void AnimationState::disableQueue() { _queueDisabled = true; }

void AnimationState::enableQueue() {
    _queueDisabled = false;
    drain();
}

void AnimationState::enqueue(EventType type, TrackEntry* entry, Event* event) {
    // A start or end changes which entries mix, so apply must recompute the timeline modes.
    if (type == EventType_Start || type == EventType_End) _animationsChanged = true;
    _queue.add(QueuedEvent{type, entry, event});
}

// Returns true only when the state deleted itself during the pass, so callers must not touch
// members after that. A nested call, such as from a listener, returns at once; the outer loop
// reads the queue size on each step and so also sends events queued during the pass.
bool AnimationState::drain() {
    if (_draining || _queueDisabled) return false;
    _draining = true;
    for (size_t i = 0; i < _queue.size() && !_destroyPending; ++i) {
        QueuedEvent item = _queue[i];  // listeners may grow the queue
        TrackEntry* entry = item.entry;
        auto tell = [&](EventType type, Event* event) {
            entry->notify(this, type, event);
            if (_listener)
                _listener(this, type, entry, event);
            else if (_listenerObject)
                _listenerObject->callback(this, type, entry, event);
        };
        switch (item.type) {
        case EventType_End:
            tell(EventType_End, nullptr);
            if (_destroyPending) break;
            // An end is followed at once by the entry's disposal.
            // fall through
        case EventType_Dispose:
            // An end and a later explicit dispose can both be queued for one entry; the flag sends
            // dispose once.
            if (entry->_disposed) break;
            entry->_disposed = true;
            tell(EventType_Dispose, nullptr);
            _finished.add(entry);
            break;
        default:
            // Events for an entry already disposed earlier in the pass are dropped.
            if (!entry->_disposed) tell(item.type, item.event);
            break;
        }
    }
    if (_destroyPending) {
        delete this;  // the destructor disposes what is still queued
        return true;
    }
    _queue.clear();
    // Unlink every disposed entry before freeing any of them.
    for (TrackEntry* entry : _finished) detach(entry);
    for (TrackEntry* entry : _finished) {
        // If the entry a caller is about to return was freed, the caller gets null instead.
        if (entry == _returning) _returning = nullptr;
        delete entry;
    }
    _finished.clear();
    _draining = false;
    return false;
}

// Returns entry after the drain, or null if a listener disposed it or destroyed the state.
TrackEntry* AnimationState::drainReturning(TrackEntry* entry) {
    _returning = entry;
    if (drain()) return nullptr;
    entry = _returning;
    _returning = nullptr;
    return entry;
}

// Clears only links that point at entry, so neighbours never keep a pointer to a freed entry.
void AnimationState::detach(TrackEntry* entry) {
    if (entry->_mixingFrom && entry->_mixingFrom->_mixingTo == entry) entry->_mixingFrom->_mixingTo = nullptr;
    if (entry->_mixingTo && entry->_mixingTo->_mixingFrom == entry) entry->_mixingTo->_mixingFrom = nullptr;
    for (TrackEntry*& track : _tracks) {
        if (track == entry) track = nullptr;
        for (TrackEntry* e = track; e; e = e->_next)
            if (e->_next == entry) e->_next = nullptr;
    }
}

void AnimationState::update(float delta) {
    // Scaled by the state's time scale here and by each entry's own below.
    delta *= _timeScale;
    for (size_t i = 0; i < _tracks.size(); ++i) {
        TrackEntry* current = _tracks[i];
        if (!current) continue;
        current->_animationLast = current->_nextAnimationLast;
        current->_trackLast = current->_nextTrackLast;
        float currentDelta = delta * current->_timeScale;
        // Example: delay 0.1 and a scaled delta of 0.25 leave delay at -0.15, so the entry plays
        // 0.15 this update.
        if (current->_delay > 0) {
            current->_delay -= currentDelta;
            if (current->_delay > 0) continue;
            currentDelta = -current->_delay;
            current->_delay = 0;
        }
        TrackEntry* next = current->_next;
        if (next) {
            // The queued entry starts once the current one has played past
            // its delay; the surplus carries over.
            float nextTime = current->_trackLast - next->_delay;
            // Example: current time scale 2, last track time 1.2 and next delay 1.0 give nextTime
            // 0.2, which is 0.1 of real time, so next gains (0.1 + delta) times its own scale.
            if (nextTime >= 0) {
                next->_delay = 0;
                next->_trackTime +=
                    current->_timeScale == 0 ? 0 : (nextTime / current->_timeScale + delta) * next->_timeScale;
                current->_trackTime += currentDelta;
                current->_next = nullptr;
                setCurrent(i, next, true);
                // setCurrent reset the new entry's mix time to 0; adding delta counts this update
                // toward the mix.
                for (TrackEntry* e = next; e->_mixingFrom; e = e->_mixingFrom) e->_mixTime += delta;
                continue;
            }
        } else if (current->_trackLast >= current->_trackEnd && !current->_mixingFrom) {
            // A finished entry that is not mixing leaves the track empty; its end is queued and
            // sent by the drain below.
            _tracks[i] = nullptr;
            enqueue(EventType_End, current);
            disposeNext(current);
            continue;
        }
        // A true result means every pair in the chain has reached its mix duration, so the
        // remaining entries mixing out are all ended.
        if (current->_mixingFrom && updateMixingFrom(current, delta)) {
            // Every entry mixing out has finished.
            TrackEntry* from = current->_mixingFrom;
            current->_mixingFrom = nullptr;
            if (from) from->_mixingTo = nullptr;
            for (; from; from = from->_mixingFrom) enqueue(EventType_End, from);
        }
        current->_trackTime += currentDelta;
    }
    drain();
}

// Returns true when no pair in the chain is still mixing.
bool AnimationState::updateMixingFrom(TrackEntry* to, float delta) {
    // Deepest first, without recursion.
    _chain.clear();
    for (TrackEntry* e = to; e; e = e->_mixingFrom) _chain.add(e);
    bool finished = true;
    // _chain holds to, then each deeper entry; pair j is (_chain[j-1], _chain[j]), taken from the
    // deepest upward.
    for (size_t j = _chain.size() - 1; j > 0; --j) {
        TrackEntry* mixTo = _chain[j - 1];
        TrackEntry* from = _chain[j];
        if (mixTo->_mixingFrom != from) continue;  // unlinked below this frame
        from->_animationLast = from->_nextAnimationLast;
        from->_trackLast = from->_nextTrackLast;
        // The entry mixing out must have been applied at least once.
        if (mixTo->_mixTime > 0 && mixTo->_mixTime >= mixTo->_mixDuration) {
            // Done when it contributed nothing, or the mix was one frame.
            if (from->_totalAlpha == 0 || mixTo->_mixDuration == 0) {
                // The finished entry is spliced out: its own from becomes mixTo's from, and mixTo
                // takes over its interrupt alpha.
                mixTo->_mixingFrom = from->_mixingFrom;
                if (from->_mixingFrom) from->_mixingFrom->_mixingTo = mixTo;
                mixTo->_interruptAlpha = from->_interruptAlpha;
                from->_mixingFrom = nullptr;
                from->_mixingTo = nullptr;
                enqueue(EventType_End, from);
            }
            // A pair past its duration does not clear finished and its from entry's time stops
            // advancing.
            continue;
        }
        from->_trackTime += delta * from->_timeScale;
        mixTo->_mixTime += delta;
        finished = false;
    }
    return finished;
}

bool AnimationState::apply(Skeleton& skeleton) {
    // Recomputes the timeline modes before any entry is applied with them.
    if (_animationsChanged) animationsChanged();
    bool applied = false;
    for (size_t i = 0; i < _tracks.size(); ++i) {
        TrackEntry* current = _tracks[i];
        if (!current || current->_delay > 0) continue;
        applied = true;
        // Track 0 always uses First so its properties start from the setup pose; higher tracks use
        // the entry's blend.
        MixBlend blend = i == 0 ? MixBlend_First : current->_mixBlend;

        float mix = current->_alpha;
        if (current->_mixingFrom) {
            // The mix of the pair nearest this entry scales its alpha, so the new entry fades in
            // as the old fade out.
            mix *= applyMixingFrom(current, skeleton, blend);
        } else if (current->_trackTime >= current->_trackEnd && !current->_next) {
            mix = 0;  // the last application returns to the setup pose
        }

        float animationLast = current->_animationLast, animationTime = current->getAnimationTime();
        Vector<Timeline*>& timelines = current->_animation->getTimelines();
        size_t timelineCount = timelines.size();
        // Lower tracks and additive entries apply at full strength with no per-timeline modes.
        if ((i == 0 && mix == 1) || blend == MixBlend_Add) {
            for (size_t ii = 0; ii < timelineCount; ++ii) {
                Timeline* timeline = timelines[ii];
                if (isTimeline(timeline, AttachmentTimeline::rtti))
                    applyAttachmentTimeline(static_cast<AttachmentTimeline*>(timeline), skeleton, animationTime, blend,
                                            true);
                else
                    timeline->apply(skeleton, animationLast, animationTime, &_events, mix, blend, MixDirection_In);
            }
        } else {
            Vector<int>& timelineMode = current->_timelineMode;
            // A _timelinesRotation of the wrong size marks the first application; setCurrent
            // clears it on the entry being mixed from, forcing a fresh start.
            bool firstFrame = current->_timelinesRotation.size() != timelineCount * 2;
            if (firstFrame) current->_timelinesRotation.setSize(timelineCount * 2, 0);
            for (size_t ii = 0; ii < timelineCount; ++ii) {
                Timeline* timeline = timelines[ii];
                // Entries without computed modes fall back to First.
                int mode = ii < timelineMode.size() ? timelineMode[ii] : First;
                MixBlend timelineBlend = mode == Subsequent ? blend : MixBlend_Setup;
                if (isTimeline(timeline, RotateTimeline::rtti))
                    applyRotateTimeline(static_cast<RotateTimeline*>(timeline), skeleton, animationTime, mix,
                                        timelineBlend, current->_timelinesRotation, ii * 2, firstFrame);
                else if (isTimeline(timeline, AttachmentTimeline::rtti))
                    applyAttachmentTimeline(static_cast<AttachmentTimeline*>(timeline), skeleton, animationTime, blend,
                                            true);
                else
                    timeline->apply(skeleton, animationLast, animationTime, &_events, mix, timelineBlend,
                                    MixDirection_In);
            }
        }
        queueEvents(current, animationTime);
        _events.clear();
        // Kept for the next update, which copies them into _animationLast and _trackLast.
        current->_nextAnimationLast = animationTime;
        current->_nextTrackLast = current->_trackTime;
    }

    // Slots whose attachment keys were all before their first key, or only
    // in entries mixing out past the threshold, go back to setup.
    int setupState = _unkeyedState + kSetup;
    for (Slot* slot : skeleton.getSlots()) {
        if (slot->getAttachmentState() == setupState)
            skeleton.showAttachment(*slot, slot->getData().getAttachmentName());
    }
    _unkeyedState += 2;

    // Sends the events queued by queueEvents during this apply.
    drain();
    return applied;
}

// Returns the mix fraction of the pair whose to is the given entry, which its caller scales that
// entry's alpha by.
float AnimationState::applyMixingFrom(TrackEntry* to, Skeleton& skeleton, MixBlend blend) {
    // Deepest first, without recursion; the mix of the pair nearest the
    // track is what the caller needs.
    Vector<TrackEntry*>& chain = _chain;
    chain.clear();
    // The deepest entry is not added itself; each added entry is the to side of a pair.
    for (TrackEntry* e = to; e->_mixingFrom; e = e->_mixingFrom) chain.add(e);
    float mix = 1;
    for (size_t j = chain.size(); j > 0; --j) {
        TrackEntry* mixTo = chain[j - 1];
        TrackEntry* from = mixTo->_mixingFrom;
        MixBlend pairBlend = blend;
        // A zero mix duration means the old entry is fully out at once; First becomes Setup so the
        // old pose is not used as the base.
        if (mixTo->_mixDuration == 0) {
            mix = 1;
            if (pairBlend == MixBlend_First) pairBlend = MixBlend_Setup;
        } else {
            mix = mixTo->_mixTime / mixTo->_mixDuration;
            if (mix > 1) mix = 1;
            if (pairBlend != MixBlend_First) pairBlend = from->_mixBlend;
        }

        // Events, attachments and draw order from the entry mixing out are applied only while the
        // mix is under that entry's threshold.
        Vector<Event*>* events = mix < from->_eventThreshold ? &_events : nullptr;
        bool attachments = mix < from->_attachmentThreshold, drawOrder = mix < from->_drawOrderThreshold;
        float animationLast = from->_animationLast, animationTime = from->getAnimationTime();
        Vector<Timeline*>& timelines = from->_animation->getTimelines();
        size_t timelineCount = timelines.size();
        // Example: alpha 1, interrupt alpha 1 and mix time 0.1 of 0.4 give mix 0.25, alphaHold 1
        // and alphaMix 0.75.
        float alphaHold = from->_alpha * mixTo->_interruptAlpha, alphaMix = alphaHold * (1 - mix);

        if (pairBlend == MixBlend_Add) {
            for (Timeline* timeline : timelines)
                timeline->apply(skeleton, animationLast, animationTime, events, alphaMix, pairBlend, MixDirection_Out);
        } else {
            Vector<int>& timelineMode = from->_timelineMode;
            Vector<TrackEntry*>& timelineHoldMix = from->_timelineHoldMix;
            bool firstFrame = from->_timelinesRotation.size() != timelineCount * 2;
            if (firstFrame) from->_timelinesRotation.setSize(timelineCount * 2, 0);
            // Summed below; updateMixingFrom removes a finished entry early when this stays 0.
            from->_totalAlpha = 0;
            for (size_t i = 0; i < timelineCount; ++i) {
                Timeline* timeline = timelines[i];
                MixDirection direction = MixDirection_Out;
                MixBlend timelineBlend;
                float alpha;
                int mode = i < timelineMode.size() ? timelineMode[i] : First;
                switch (mode) {
                case Subsequent:
                    // Past the draw order threshold a subsequent draw order timeline is skipped
                    // entirely.
                    if (!drawOrder && isTimeline(timeline, DrawOrderTimeline::rtti)) continue;
                    timelineBlend = pairBlend;
                    alpha = alphaMix;
                    break;
                case First:
                    timelineBlend = MixBlend_Setup;
                    alpha = alphaMix;
                    break;
                case HoldSubsequent:
                    timelineBlend = pairBlend;
                    alpha = alphaHold;
                    break;
                case HoldFirst:
                    timelineBlend = MixBlend_Setup;
                    alpha = alphaHold;
                    break;
                default: {
                    timelineBlend = MixBlend_Setup;
                    TrackEntry* holdMix = i < timelineHoldMix.size() ? timelineHoldMix[i] : nullptr;
                    // A held property fades as the later entry lacking it mixes in, e.g. that
                    // entry at 0.3 of 0.6 leaves half; with no entry or zero duration it is 0.
                    float held = holdMix && holdMix->_mixDuration > 0 ? 1 - holdMix->_mixTime / holdMix->_mixDuration : 0;
                    alpha = alphaHold * MathUtil::max(0.0f, held);
                    break;
                }
                }
                from->_totalAlpha += alpha;
                if (isTimeline(timeline, RotateTimeline::rtti)) {
                    applyRotateTimeline(static_cast<RotateTimeline*>(timeline), skeleton, animationTime, alpha,
                                        timelineBlend, from->_timelinesRotation, i * 2, firstFrame);
                } else if (isTimeline(timeline, AttachmentTimeline::rtti)) {
                    applyAttachmentTimeline(static_cast<AttachmentTimeline*>(timeline), skeleton, animationTime,
                                            timelineBlend, attachments);
                } else {
                    if (drawOrder && isTimeline(timeline, DrawOrderTimeline::rtti) && timelineBlend == MixBlend_Setup)
                        direction = MixDirection_In;
                    timeline->apply(skeleton, animationLast, animationTime, events, alpha, timelineBlend, direction);
                }
            }
        }

        // Mixes of zero duration queue no events for the entry mixing out.
        if (mixTo->_mixDuration > 0) queueEvents(from, animationTime);
        _events.clear();
        from->_nextAnimationLast = animationTime;
        from->_nextTrackLast = from->_trackTime;
    }
    // The loop runs deepest first, so this is the nearest pair's mix.
    return mix;
}

void AnimationState::applyAttachmentTimeline(AttachmentTimeline* timeline, Skeleton& skeleton, float time,
                                             MixBlend blend, bool attachments) {
    Slot* slot = skeleton.slotAt(timeline->getSlotIndex());
    if (!slot || !slot->getBone().isActive()) return;
    // A negative key means the time is before the timeline's first key.
    int key = timeline->keyAt(time);
    bool written = false;
    if (key >= 0) {
        skeleton.showAttachment(*slot, timeline->getAttachmentNames()[static_cast<size_t>(key)]);
        written = true;
    } else if (blend == MixBlend_Setup || blend == MixBlend_First) {
        skeleton.showAttachment(*slot, slot->getData().getAttachmentName());
        written = true;
    }
    if (written && attachments) slot->setAttachmentState(_unkeyedState + kCurrent);
    // Not marked this frame: back to setup after all tracks, unless a later
    // entry marks it.
    if (slot->getAttachmentState() <= _unkeyedState) slot->setAttachmentState(_unkeyedState + kSetup);
}

void AnimationState::applyRotateTimeline(RotateTimeline* timeline, Skeleton& skeleton, float time, float alpha,
                                         MixBlend blend, Vector<float>& timelinesRotation, size_t i,
                                         bool firstFrame) {
    // Each rotate timeline owns two floats at i: the accumulated total and the last difference.
    if (firstFrame) timelinesRotation[i] = 0;
    // At full alpha nothing needs blending, so the timeline sets the rotation directly.
    if (alpha == 1) {
        timeline->apply(skeleton, 0, time, nullptr, 1, blend, MixDirection_In);
        return;
    }
    Bone* bone = skeleton.boneAt(static_cast<size_t>(timeline->getBoneIndex()));
    if (!bone || !bone->isActive()) return;
    float setup = bone->getData().getRotation();
    float r1, r2, key;
    // Before the first key: Setup snaps to setup rotation, First mixes from the current rotation
    // toward setup, other blends change nothing.
    if (!timeline->valueAt(time, key)) {
        if (blend == MixBlend_Setup) {
            bone->setRotation(setup);
            return;
        }
        if (blend != MixBlend_First) return;
        r1 = bone->getRotation();
        r2 = setup;
    } else {
        // Setup blends from the setup rotation; the others from where the bone is now.
        r1 = blend == MixBlend_Setup ? setup : bone->getRotation();
        r2 = setup + key;
        if (time < timeline->getFrames()[timeline->getFrames().size() - RotateTimeline::ENTRIES])
            r2 = MathUtil::wrap360(r2);
    }

    // Mix the shortest way on the first frame, then keep the direction so
    // passing 180 degrees does not flip the turn.
    float total, diff = MathUtil::wrap360(r2 - r1);
    if (diff == 0) {
        total = timelinesRotation[i];
    } else {
        float lastTotal, lastDiff;
        if (firstFrame) {
            lastTotal = 0;
            lastDiff = diff;
        } else {
            lastTotal = timelinesRotation[i];
            lastDiff = timelinesRotation[i + 1];
        }
        bool current = diff > 0, direction = lastTotal >= 0;
        // A crossing at 0 (not 180) changes direction; after a full turn it
        // costs that turn.
        if (MathUtil::sign(lastDiff) != MathUtil::sign(diff) && MathUtil::abs(lastDiff) <= 90) {
            if (MathUtil::abs(lastTotal) > 180) lastTotal += 360 * MathUtil::sign(lastTotal);
            direction = current;
        }
        // Whole turns of the last total are kept.
        float turns = MathUtil::abs(lastTotal) < 360 ? 0 : lastTotal - MathUtil::fmod(lastTotal, 360);
        total = diff + turns;
        if (direction != current) total += 360 * MathUtil::sign(lastTotal);
        timelinesRotation[i] = total;
    }
    timelinesRotation[i + 1] = diff;
    // The result is r1 plus the alpha-scaled part of the accumulated turn.
    bone->setRotation(MathUtil::wrap360(r1 + total * alpha));
}

void AnimationState::queueEvents(TrackEntry* entry, float animationTime) {
    float animationStart = entry->_animationStart, animationEnd = entry->_animationEnd;
    float duration = animationEnd - animationStart;
    // The last track time mapped into one pass of the animation; events before it came after a
    // loop.
    float trackLastWrapped = MathUtil::fmod(entry->_trackLast, duration);

    // Events of this pass up to the animation's end, then complete, then the
    // events after a loop.
    size_t i = 0, n = _events.size();
    for (; i < n; ++i) {
        Event* event = _events[i];
        // _events is walked in the order timelines appended it; the first event earlier than the
        // wrapped last time starts the part after the loop.
        if (event->getTime() < trackLastWrapped) break;
        if (event->getTime() > animationEnd) continue;
        enqueue(EventType_Event, entry, event);
    }
    bool complete;
    if (entry->_loop)
        complete = duration == 0 || trackLastWrapped > MathUtil::fmod(entry->_trackTime, duration);
    else
        complete = animationTime >= animationEnd && entry->_animationLast < animationEnd;
    if (complete) enqueue(EventType_Complete, entry);
    for (; i < n; ++i) {
        Event* event = _events[i];
        if (event->getTime() < animationStart) continue;
        enqueue(EventType_Event, entry, event);
    }
}

void AnimationState::clearTracks() {
    bool wasDisabled = _queueDisabled;
    // Queued events are held until every track is cleared, then sent in one drain; the previous
    // disabled state is restored first.
    _queueDisabled = true;
    for (size_t i = 0; i < _tracks.size(); ++i) clearTrackNow(i);
    _tracks.clear();
    _queueDisabled = wasDisabled;
    drain();
}

void AnimationState::clearTrack(size_t trackIndex) {
    clearTrackNow(trackIndex);
    drain();
}

void AnimationState::clearTrackNow(size_t trackIndex) {
    if (trackIndex >= _tracks.size()) return;
    TrackEntry* current = _tracks[trackIndex];
    if (!current) return;
    // The current entry, its queued entries and every entry it was mixing from are ended or
    // disposed, and the mix links are cut.
    enqueue(EventType_End, current);
    disposeNext(current);
    TrackEntry* entry = current;
    while (TrackEntry* from = entry->_mixingFrom) {
        enqueue(EventType_End, from);
        entry->_mixingFrom = nullptr;
        entry->_mixingTo = nullptr;
        entry = from;
    }
    entry->_mixingTo = nullptr;
    _tracks[trackIndex] = nullptr;
}

void AnimationState::setCurrent(size_t index, TrackEntry* current, bool interrupt) {
    TrackEntry* from = expandToIndex(index);
    _tracks[index] = current;
    if (from) {
        if (interrupt) enqueue(EventType_Interrupt, from);
        current->_mixingFrom = from;
        from->_mixingTo = current;
        current->_mixTime = 0;
        // Keep how far the interrupted mix had got.
        if (from->_mixingFrom && from->_mixDuration > 0)
            current->_interruptAlpha *= MathUtil::min(1.0f, from->_mixTime / from->_mixDuration);
        // Forces the next application of from to start rotation tracking afresh.
        from->_timelinesRotation.clear();
    }
    enqueue(EventType_Start, current);
}

TrackEntry* AnimationState::setAnimation(size_t trackIndex, const String& animationName, bool loop) {
    SkeletonData* skeletonData = _data ? _data->getSkeletonData() : nullptr;
    return setAnimation(trackIndex, skeletonData ? skeletonData->findAnimation(animationName) : nullptr, loop);
}

TrackEntry* AnimationState::setAnimation(size_t trackIndex, Animation* animation, bool loop) {
    return drainReturning(setAnimationNow(trackIndex, animation, loop));
}

TrackEntry* AnimationState::setAnimationNow(size_t trackIndex, Animation* animation, bool loop) {
    // Null for a missing animation or a track index at or above MaxTracks.
    if (!animation || trackIndex >= MaxTracks) return nullptr;
    bool interrupt = true;
    TrackEntry* current = expandToIndex(trackIndex);
    if (current) {
        // A next track last of -1 means the entry was never applied.
        if (current->_nextTrackLast == -1) {
            // Never applied: don't mix from it.
            _tracks[trackIndex] = current->_mixingFrom;
            enqueue(EventType_Interrupt, current);
            enqueue(EventType_End, current);
            disposeNext(current);
            TrackEntry* from = current->_mixingFrom;
            current->_mixingFrom = nullptr;
            if (from) from->_mixingTo = nullptr;
            current = from;
            interrupt = false;
        } else {
            // The replaced entry stays as the new entry's from; only its queued entries are
            // disposed.
            disposeNext(current);
        }
    }
    TrackEntry* entry = newEntry(trackIndex, animation, loop, current);
    setCurrent(trackIndex, entry, interrupt);
    return entry;
}

TrackEntry* AnimationState::addAnimation(size_t trackIndex, const String& animationName, bool loop, float delay) {
    SkeletonData* skeletonData = _data ? _data->getSkeletonData() : nullptr;
    return addAnimation(trackIndex, skeletonData ? skeletonData->findAnimation(animationName) : nullptr, loop, delay);
}

TrackEntry* AnimationState::addAnimation(size_t trackIndex, Animation* animation, bool loop, float delay) {
    return drainReturning(addAnimationNow(trackIndex, animation, loop, delay));
}

TrackEntry* AnimationState::addAnimationNow(size_t trackIndex, Animation* animation, bool loop, float delay) {
    if (!animation || trackIndex >= MaxTracks) return nullptr;
    TrackEntry* last = expandToIndex(trackIndex);
    if (last)
        while (last->_next) last = last->_next;
    TrackEntry* entry = newEntry(trackIndex, animation, loop, last);
    if (!last) {
        entry->_delay = delay;
        // With nothing on the track the entry starts now, waiting out delay before it plays.
        setCurrent(trackIndex, entry, true);
        return entry;
    }
    last->_next = entry;
    // Example: a looping previous entry of duration 2 at track time 3.5 gives 2 * (1 + 1) = 4;
    // with a mix of 0.2 the delay becomes 3.8, measured in the previous entry's track time.
    if (delay <= 0) {
        // Counted from the end of the entry before, less the mix.
        float duration = last->_animationEnd - last->_animationStart;
        if (duration != 0) {
            if (last->_loop)
                delay += duration * (1 + std::floor(last->_trackTime / duration));
            else
                delay += MathUtil::max(duration, last->_trackTime);
            delay -= _data ? _data->getMix(last->_animation, animation) : 0;
        } else {
            // A zero-length previous entry lets the new one start at the next update.
            delay = last->_trackTime;
        }
    }
    entry->_delay = delay;
    return entry;
}

TrackEntry* AnimationState::setEmptyAnimation(size_t trackIndex, float mixDuration) {
    TrackEntry* entry = setAnimationNow(trackIndex, getEmptyAnimation(), false);
    if (entry) {
        entry->_mixDuration = mixDuration;
        // The empty entry ends once its mix has run.
        entry->_trackEnd = mixDuration;
    }
    return drainReturning(entry);
}

TrackEntry* AnimationState::addEmptyAnimation(size_t trackIndex, float mixDuration, float delay) {
    // Moving the start earlier by the mix duration lets the fade to empty finish at the previous
    // entry's end.
    if (delay <= 0) delay -= mixDuration;
    TrackEntry* entry = addAnimationNow(trackIndex, getEmptyAnimation(), false, delay);
    if (entry) {
        entry->_mixDuration = mixDuration;
        entry->_trackEnd = mixDuration;
    }
    return drainReturning(entry);
}

void AnimationState::setEmptyAnimations(float mixDuration) {
    bool wasDisabled = _queueDisabled;
    _queueDisabled = true;
    // Only tracks with a current entry are mixed out; events are held and sent in one drain.
    for (size_t i = 0; i < _tracks.size(); ++i) {
        if (!_tracks[i]) continue;
        if (TrackEntry* entry = setAnimationNow(i, getEmptyAnimation(), false)) {
            entry->_mixDuration = mixDuration;
            entry->_trackEnd = mixDuration;
        }
    }
    _queueDisabled = wasDisabled;
    drain();
}

TrackEntry* AnimationState::getCurrent(size_t trackIndex) {
    return trackIndex < _tracks.size() ? _tracks[trackIndex] : nullptr;
}

// Grows the track list with empty slots so index is valid; a new slot has no entry.
TrackEntry* AnimationState::expandToIndex(size_t index) {
    if (index < _tracks.size()) return _tracks[index];
    _tracks.setSize(index + 1, nullptr);
    return nullptr;
}

TrackEntry* AnimationState::newEntry(size_t trackIndex, Animation* animation, bool loop, TrackEntry* last) {
    TrackEntry* entry = new (__FILE__, __LINE__) TrackEntry();
    entry->_trackIndex = static_cast<int>(trackIndex);
    entry->_animation = animation;
    entry->_loop = loop;
    entry->_animationEnd = animation->getDuration();
    // Effectively no end: the entry stays until replaced or cleared.
    entry->_trackEnd = FLT_MAX;
    // Only an entry following another gets a mix duration, taken from the state data for that
    // pair.
    entry->_mixDuration = !last ? 0 : (_data ? _data->getMix(last->_animation, animation) : 0);
    return entry;
}

void AnimationState::disposeNext(TrackEntry* entry) {
    TrackEntry* next = entry->_next;
    entry->_next = nullptr;
    while (next) {
        // Queued entries never started, so they get dispose but no end.
        enqueue(EventType_Dispose, next);
        TrackEntry* after = next->_next;
        next->_next = nullptr;
        next = after;
    }
}

void AnimationState::animationsChanged() {
    _animationsChanged = false;
    _propertyIds.clear();
    // _propertyIds spans all tracks, so a property already keyed on a lower track is Subsequent on
    // higher ones.
    for (TrackEntry* entry : _tracks) {
        if (!entry) continue;
        while (entry->_mixingFrom) entry = entry->_mixingFrom;
        do {
            // An additive entry mixing to another keeps its modes from the last computation.
            if (!entry->_mixingTo || entry->_mixBlend != MixBlend_Add) computeHold(entry);
            entry = entry->_mixingTo;
        } while (entry);
    }
}

void AnimationState::computeHold(TrackEntry* entry) {
    TrackEntry* to = entry->_mixingTo;
    Vector<Timeline*>& timelines = entry->_animation->getTimelines();
    size_t count = timelines.size();
    entry->_timelineMode.setSize(count, First);
    entry->_timelineHoldMix.setSize(count, nullptr);
    auto firstSighting = [this](int id) {
        if (_propertyIds.contains(id)) return false;
        _propertyIds.add(id);
        return true;
    };

    // A holdPrevious successor keeps every property of this entry held at full alpha.
    if (to && to->_holdPrevious) {
        for (size_t i = 0; i < count; ++i)
            entry->_timelineMode[i] = firstSighting(timelines[i]->getPropertyId()) ? HoldFirst : HoldSubsequent;
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        Timeline* timeline = timelines[i];
        int id = timeline->getPropertyId();
        entry->_timelineHoldMix[i] = nullptr;
        if (!firstSighting(id)) {
            entry->_timelineMode[i] = Subsequent;
        } else if (!to || isTimeline(timeline, AttachmentTimeline::rtti) ||
                   isTimeline(timeline, DrawOrderTimeline::rtti) || isTimeline(timeline, EventTimeline::rtti) ||
                   !to->_animation->hasTimeline(id)) {
            entry->_timelineMode[i] = First;
        } else {
            entry->_timelineMode[i] = HoldFirst;
            // Walks later entries; the first that lacks the property decides: with a mix it fades
            // the hold (HoldMix), otherwise the hold stays full.
            for (TrackEntry* next = to->_mixingTo; next; next = next->_mixingTo) {
                if (next->_animation->hasTimeline(id)) continue;
                if (next->_mixDuration > 0) {
                    entry->_timelineMode[i] = HoldMix;
                    entry->_timelineHoldMix[i] = next;
                }
                break;
            }
        }
    }
}

} // namespace spine
