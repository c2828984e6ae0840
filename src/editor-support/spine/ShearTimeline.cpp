/*
 * Applies keyed shear to one bone: it reads the bone's current shear and passes it to
 * TranslateTimeline's mixOffset with the setup shear as the base. The result is written back only
 * when mixOffset returns true. The property id puts the timeline type in the high bits, above the
 * bone index.
 */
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
    // A bone index outside the skeleton gives a null bone, and skin-inactive bones are skipped, so
    // a timeline never touches either.
    if (!bone || !bone->isActive()) return;
    BoneData& data = bone->getData();
    float x = bone->getShearX(), y = bone->getShearY();
    if (mixOffset(time, alpha, blend, data.getShearX(), data.getShearY(), x, y)) {
        bone->setShearX(x);
        bone->setShearY(y);
    }
}

} // namespace spine
