#include "editor-support/spine/TranslateTimeline.h"

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/BoneData.h"
#include "editor-support/spine/Skeleton.h"

namespace spine {

SPINE_RTTI_IMPL(TranslateTimeline, CurveTimeline)

TranslateTimeline::TranslateTimeline(int frameCount) : CurveTimeline(frameCount) {
    _frames.setSize(_frameCount * ENTRIES, 0);
}

TranslateTimeline::~TranslateTimeline() = default;

int TranslateTimeline::getPropertyId() { return (TimelineType_Translate << 24) + _boneIndex; }

void TranslateTimeline::setFrame(int frameIndex, float time, float x, float y) {
    if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= _frameCount) return;
    size_t i = static_cast<size_t>(frameIndex) * ENTRIES;
    _frames[i] = time;
    _frames[i + 1] = x;
    _frames[i + 2] = y;
}

bool TranslateTimeline::valueAt(float time, float& x, float& y) const {
    size_t n = _frames.size();
    if (n == 0 || !(time >= _frames[0])) return false;
    if (time >= _frames[n - ENTRIES]) {
        x = _frames[n - 2];
        y = _frames[n - 1];
        return true;
    }
    float percent;
    size_t frame = findSegment(_frames, ENTRIES, time, percent);
    float x0 = _frames[frame - 2], y0 = _frames[frame - 1];
    x = x0 + (_frames[frame + 1] - x0) * percent;
    y = y0 + (_frames[frame + 2] - y0) * percent;
    return true;
}

void TranslateTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                              MixDirection) {
    Bone* bone = skeleton.boneAt(_boneIndex);
    if (!bone || !bone->isActive()) return;
    BoneData& data = bone->getData();
    float x, y;
    if (!valueAt(time, x, y)) {
        if (blend == MixBlend_Setup) {
            bone->setX(data.getX());
            bone->setY(data.getY());
        } else if (blend == MixBlend_First) {
            bone->setX(bone->getX() + (data.getX() - bone->getX()) * alpha);
            bone->setY(bone->getY() + (data.getY() - bone->getY()) * alpha);
        }
        return;
    }
    switch (blend) {
    case MixBlend_Setup:
        bone->setX(data.getX() + x * alpha);
        bone->setY(data.getY() + y * alpha);
        break;
    case MixBlend_First:
    case MixBlend_Replace:
        bone->setX(bone->getX() + (data.getX() + x - bone->getX()) * alpha);
        bone->setY(bone->getY() + (data.getY() + y - bone->getY()) * alpha);
        break;
    case MixBlend_Add:
        bone->setX(bone->getX() + x * alpha);
        bone->setY(bone->getY() + y * alpha);
        break;
    }
}

} // namespace spine
