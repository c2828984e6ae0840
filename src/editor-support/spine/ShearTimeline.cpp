#include "editor-support/spine/ShearTimeline.h"

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/BoneData.h"
#include "editor-support/spine/Skeleton.h"

namespace spine {

SPINE_RTTI_IMPL(ShearTimeline, TranslateTimeline)

ShearTimeline::ShearTimeline(int frameCount) : TranslateTimeline(frameCount) {}

ShearTimeline::~ShearTimeline() = default;

int ShearTimeline::getPropertyId() { return (TimelineType_Shear << 24) + _boneIndex; }

void ShearTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                          MixDirection) {
    Bone* bone = skeleton.boneAt(_boneIndex);
    if (!bone || !bone->isActive()) return;
    BoneData& data = bone->getData();
    float x, y;
    if (!valueAt(time, x, y)) {
        if (blend == MixBlend_Setup) {
            bone->setShearX(data.getShearX());
            bone->setShearY(data.getShearY());
        } else if (blend == MixBlend_First) {
            bone->setShearX(bone->getShearX() + (data.getShearX() - bone->getShearX()) * alpha);
            bone->setShearY(bone->getShearY() + (data.getShearY() - bone->getShearY()) * alpha);
        }
        return;
    }
    switch (blend) {
    case MixBlend_Setup:
        bone->setShearX(data.getShearX() + x * alpha);
        bone->setShearY(data.getShearY() + y * alpha);
        break;
    case MixBlend_First:
    case MixBlend_Replace:
        bone->setShearX(bone->getShearX() + (data.getShearX() + x - bone->getShearX()) * alpha);
        bone->setShearY(bone->getShearY() + (data.getShearY() + y - bone->getShearY()) * alpha);
        break;
    case MixBlend_Add:
        bone->setShearX(bone->getShearX() + x * alpha);
        bone->setShearY(bone->getShearY() + y * alpha);
        break;
    }
}

} // namespace spine
