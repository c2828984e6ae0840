/*
 * Gives the reader fuzz targets a fixed atlas text to load skeleton data against, and a routine
 * that drives whatever a reader produced through the runtime. exercise accepts the reader's
 * result, null included, and builds a skeleton from it. It sets each skin and its setup slots,
 * then plays every animation on two tracks through an AnimationState for four steps, updating
 * world transforms after each. It then computes world vertices for each attachment in draw order,
 * clips meshes against any clipping attachment, and queries bounds, discarding every result. The
 * caller keeps the SkeletonData, and exercise ends by calling destroy on the AnimationState it
 * allocated.
 */
#pragma once

// Shared by the reader fuzz targets: the atlas they load against and a
// workout of the loaded data through the runtime.

#include "editor-support/spine/spine.h"

namespace spine_fuzz {

// One 4x4 page with two regions, body unrotated and arm rotated, for the readers to resolve
// attachment paths against; callers pass sizeof minus one so the terminating null is not part of
// the text.
inline constexpr char kAtlas[] = "\nfixture.png\nsize: 4,4\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                                 "body\n  rotate: false\n  xy: 0, 0\n  size: 2, 4\n  orig: 2, 4\n  offset: 0, 0\n"
                                 "  index: -1\narm\n  rotate: true\n  xy: 2, 0\n  size: 2, 2\n  orig: 2, 2\n"
                                 "  offset: 0, 0\n  index: -1\n";

// Poses and mixes every animation, computes every attachment's world
// vertices, bounds and clipping.
inline void exercise(spine::SkeletonData* data) {
    // A reader that refused its input returns null, and the fuzz target still calls in with that.
    if (!data) return;
    spine::Skeleton skeleton(data);
    // Setting each skin in turn reaches every skin's attachments; the last one stays set for the
    // posing below.
    for (spine::Skin* skin : data->getSkins()) {
        skeleton.setSkin(skin);
        skeleton.setSlotsToSetupPose();
    }
    spine::AnimationStateData stateData(data);
    stateData.setDefaultMix(0.1f);
    spine::AnimationState* state = new spine::AnimationState(&stateData);
    spine::Vector<float> world;
    spine::SkeletonClipping clipping;
    spine::SkeletonBounds bounds;
    for (spine::Animation* animation : data->getAnimations()) {
        state->setAnimation(0, animation, true);
        // Track 1 starts after a 0.05 delay, so the updates also mix two tracks; four steps of
        // 0.07 cover 0.28 seconds.
        state->addAnimation(1, animation, false, 0.05f);
        for (int frame = 0; frame < 4; ++frame) {
            state->update(0.07f);
            state->apply(skeleton);
            skeleton.updateWorldTransform();
        }
    }
    for (spine::Slot* slot : skeleton.getDrawOrder()) {
        spine::Attachment* attachment = slot->getAttachment();
        if (!attachment) continue;
        if (attachment->getRTTI().isExactly(spine::RegionAttachment::rtti)) {
            static_cast<spine::RegionAttachment*>(attachment)->computeWorldVertices(slot->getBone(), world, 0);
        } else if (attachment->getRTTI().instanceOf(spine::VertexAttachment::rtti)) {
            spine::VertexAttachment* vertices = static_cast<spine::VertexAttachment*>(attachment);
            vertices->computeWorldVertices(*slot, 0, vertices->getWorldVerticesLength(), world, 0);
            if (attachment->getRTTI().isExactly(spine::ClippingAttachment::rtti))
                clipping.clipStart(*slot, static_cast<spine::ClippingAttachment*>(attachment));
            if (attachment->getRTTI().isExactly(spine::MeshAttachment::rtti) && clipping.isClipping()) {
                spine::MeshAttachment* mesh = static_cast<spine::MeshAttachment*>(attachment);
                clipping.clipTriangles(world, mesh->getTriangles(), mesh->getUVs());
            }
        }
        clipping.clipEnd(*slot);
    }
    float x, y, w, h;
    // These bounds and the hit-test result below are discarded; only walking the data matters
    // here.
    skeleton.getBounds(x, y, w, h, world);
    bounds.update(skeleton, true);
    bounds.containsPoint(0, 0);
    state->destroy();
}

} // namespace spine_fuzz
