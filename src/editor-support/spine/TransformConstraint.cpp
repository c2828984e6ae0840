/*
 * Moves constrained bones toward a target bone in one of four ways, chosen by the data's local and
 * relative flags. The world modes edit the bones' world matrices directly and then mark their
 * applied values invalid. The local modes refresh those applied values when invalid, blend them,
 * and rebuild each world transform. Each mix is a weight from the data: rotation, translation,
 * scale and shear each use their own. The constructor resolves the target and bones through the
 * skeleton.
 */
#include "editor-support/spine/TransformConstraint.h"

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/MathUtil.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/TransformConstraintData.h"

namespace spine {

SPINE_RTTI_IMPL(TransformConstraint, Updatable)

namespace {
// Turns the bone's world y axis to r radians, keeping its length.
void setYAxisAngle(Bone& bone, float r) {
    // b and d are the y column of the world matrix, and s is its length, which cos and sin times s
    // preserve.
    float b = bone.getB(), d = bone.getD();
    float s = MathUtil::sqrt(b * b + d * d);
    bone.setB(MathUtil::cos(r) * s);
    bone.setD(MathUtil::sin(r) * s);
}
} // namespace

TransformConstraint::TransformConstraint(TransformConstraintData& data, Skeleton& skeleton)
    : _data(data),
      _skeleton(skeleton),
      _target(skeleton.boneFor(data.getTarget())),
      _rotateMix(data.getRotateMix()),
      _translateMix(data.getTranslateMix()),
      _scaleMix(data.getScaleMix()),
      _shearMix(data.getShearMix()) {
    // Bones the skeleton cannot resolve are left out; an unresolved target makes apply do nothing.
    for (BoneData* boneData : data.getBones())
        if (Bone* bone = skeleton.boneFor(boneData)) _bones.add(bone);
}

TransformConstraint::~TransformConstraint() = default;

int TransformConstraint::getOrder() { return static_cast<int>(_data.getOrder()); }

bool TransformConstraint::setTarget(Bone* v) {
    // Refuses null and any bone from another skeleton.
    if (!v || &v->getSkeleton() != &_skeleton) return false;
    _target = v;
    return true;
}

void TransformConstraint::update() { apply(); }

void TransformConstraint::apply() {
    if (!_target) return;
    if (_data.isLocal()) {
        if (_data.isRelative())
            applyRelativeLocal();
        else
            applyAbsoluteLocal();
    } else {
        if (_data.isRelative())
            applyRelativeWorld();
        else
            applyAbsoluteWorld();
    }
}

void TransformConstraint::applyAbsoluteWorld() {
    Bone& target = *_target;
    float ta = target.getA(), tb = target.getB(), tc = target.getC(), td = target.getD();
    // A negative determinant means the target is mirrored. The degree offsets are then turned to
    // radians with opposite sign, so they turn the same way on screen.
    float reflect = ta * td - tb * tc > 0 ? MathUtil::Deg_Rad : -MathUtil::Deg_Rad;
    float offsetRotation = _data.getOffsetRotation() * reflect;
    float offsetShearY = _data.getOffsetShearY() * reflect;
    for (Bone* bone : _bones) {
        bool modified = false;
        if (_rotateMix != 0) {
            // The angle from the bone's x axis to the target's plus the offset, folded by foldPi,
            // then scaled by the mix.
            float r = MathUtil::atan2(tc, ta) - MathUtil::atan2(bone->getC(), bone->getA()) + offsetRotation;
            bone->rotateWorldRadians(MathUtil::foldPi(r) * _rotateMix);
            modified = true;
        }
        if (_translateMix != 0) {
            float x, y;
            target.localToWorld(_data.getOffsetX(), _data.getOffsetY(), x, y);
            // Moves a mix fraction of the way to the target's offset point: at mix 0.5 a bone at x
            // 0 with target point 10 ends at 5.
            bone->setWorldX(bone->getWorldX() + (x - bone->getWorldX()) * _translateMix);
            bone->setWorldY(bone->getWorldY() + (y - bone->getWorldY()) * _translateMix);
            modified = true;
        }
        if (_scaleMix > 0) {
            float s = MathUtil::sqrt(bone->getA() * bone->getA() + bone->getC() * bone->getC());
            // Near-zero axes are skipped so the division cannot blow up. Otherwise s becomes new
            // length over old: s 2, target 4, offset 0, mix 0.5 gives length 3, factor 1.5.
            if (s > 0.00001f) {
                float ts = MathUtil::sqrt(ta * ta + tc * tc);
                s = (s + (ts - s + _data.getOffsetScaleX()) * _scaleMix) / s;
                bone->setA(bone->getA() * s);
                bone->setC(bone->getC() * s);
            }
            s = MathUtil::sqrt(bone->getB() * bone->getB() + bone->getD() * bone->getD());
            if (s > 0.00001f) {
                float ts = MathUtil::sqrt(tb * tb + td * td);
                s = (s + (ts - s + _data.getOffsetScaleY()) * _scaleMix) / s;
                bone->setB(bone->getB() * s);
                bone->setD(bone->getD() * s);
            }
            modified = true;
        }
        if (_shearMix > 0) {
            float by = MathUtil::atan2(bone->getD(), bone->getB());
            // The target's angle between its y and x axes, minus the bone's; the bone's y axis
            // turns by that difference times the mix.
            float r = MathUtil::atan2(td, tb) - MathUtil::atan2(tc, ta) -
                      (by - MathUtil::atan2(bone->getC(), bone->getA()));
            setYAxisAngle(*bone, by + (MathUtil::foldPi(r) + offsetShearY) * _shearMix);
            modified = true;
        }
        // The applied (local) values no longer match the world matrix, so the local modes
        // recompute them before reading.
        if (modified) bone->setAppliedValid(false);
    }
}

void TransformConstraint::applyRelativeWorld() {
    Bone& target = *_target;
    float ta = target.getA(), tb = target.getB(), tc = target.getC(), td = target.getD();
    float reflect = ta * td - tb * tc > 0 ? MathUtil::Deg_Rad : -MathUtil::Deg_Rad;
    float offsetRotation = _data.getOffsetRotation() * reflect;
    float offsetShearY = _data.getOffsetShearY() * reflect;
    for (Bone* bone : _bones) {
        bool modified = false;
        if (_rotateMix != 0) {
            // Adds the target's own rotation plus offset, not a difference to it.
            float r = MathUtil::atan2(tc, ta) + offsetRotation;
            bone->rotateWorldRadians(MathUtil::foldPi(r) * _rotateMix);
            modified = true;
        }
        if (_translateMix != 0) {
            float x, y;
            target.localToWorld(_data.getOffsetX(), _data.getOffsetY(), x, y);
            // Offsets the bone by the target's offset point rather than moving it toward it.
            bone->setWorldX(bone->getWorldX() + x * _translateMix);
            bone->setWorldY(bone->getWorldY() + y * _translateMix);
            modified = true;
        }
        if (_scaleMix > 0) {
            // The target's scale beyond 1 is added by the mix: target scale 2, offset 0, mix 0.5
            // gives factor 1.5.
            float s = (MathUtil::sqrt(ta * ta + tc * tc) - 1 + _data.getOffsetScaleX()) * _scaleMix + 1;
            bone->setA(bone->getA() * s);
            bone->setC(bone->getC() * s);
            s = (MathUtil::sqrt(tb * tb + td * td) - 1 + _data.getOffsetScaleY()) * _scaleMix + 1;
            bone->setB(bone->getB() * s);
            bone->setD(bone->getD() * s);
            modified = true;
        }
        if (_shearMix > 0) {
            float r = MathUtil::foldPi(MathUtil::atan2(td, tb) - MathUtil::atan2(tc, ta));
            float by = MathUtil::atan2(bone->getD(), bone->getB());
            // Pi/2 is removed because perpendicular axes mean zero shear.
            setYAxisAngle(*bone, by + (r - MathUtil::Pi / 2 + offsetShearY) * _shearMix);
            modified = true;
        }
        if (modified) bone->setAppliedValid(false);
    }
}

void TransformConstraint::applyAbsoluteLocal() {
    Bone& target = *_target;
    // Applied values are refreshed first if a world-space change made them invalid.
    if (!target.isAppliedValid()) target.updateAppliedTransform();
    for (Bone* bone : _bones) {
        if (!bone->isAppliedValid()) bone->updateAppliedTransform();
        float rotation = bone->getAppliedRotation();
        if (_rotateMix != 0)
            rotation += MathUtil::wrap360(target.getAppliedRotation() - rotation + _data.getOffsetRotation()) * _rotateMix;
        float x = bone->getAX(), y = bone->getAY();
        if (_translateMix != 0) {
            x += (target.getAX() - x + _data.getOffsetX()) * _translateMix;
            y += (target.getAY() - y + _data.getOffsetY()) * _translateMix;
        }
        float scaleX = bone->getAScaleX(), scaleY = bone->getAScaleY();
        if (_scaleMix != 0) {
            // Every 3.8 runtime divides here; kept so poses match the editor.
            if (scaleX != 0) scaleX = (scaleX + (target.getAScaleX() - scaleX + _data.getOffsetScaleX()) * _scaleMix) / scaleX;
            if (scaleY != 0) scaleY = (scaleY + (target.getAScaleY() - scaleY + _data.getOffsetScaleY()) * _scaleMix) / scaleY;
        }
        float shearY = bone->getAShearY();
        if (_shearMix != 0)
            shearY += MathUtil::wrap360(target.getAShearY() - shearY + _data.getOffsetShearY()) * _shearMix;
        // Rebuilds the world transform from the blended local values, with shear X left as the
        // bone had it.
        bone->updateWorldTransform(x, y, rotation, scaleX, scaleY, bone->getAShearX(), shearY);
    }
}

void TransformConstraint::applyRelativeLocal() {
    Bone& target = *_target;
    if (!target.isAppliedValid()) target.updateAppliedTransform();
    for (Bone* bone : _bones) {
        if (!bone->isAppliedValid()) bone->updateAppliedTransform();
        float rotation = bone->getAppliedRotation();
        // Relative mode adds the target's local values to the bone's instead of blending toward
        // them.
        if (_rotateMix != 0) rotation += (target.getAppliedRotation() + _data.getOffsetRotation()) * _rotateMix;
        float x = bone->getAX(), y = bone->getAY();
        if (_translateMix != 0) {
            x += (target.getAX() + _data.getOffsetX()) * _translateMix;
            y += (target.getAY() + _data.getOffsetY()) * _translateMix;
        }
        float scaleX = bone->getAScaleX(), scaleY = bone->getAScaleY();
        if (_scaleMix != 0) {
            // As in relative world mode: target scale 2, offset 0, mix 0.5 multiplies the bone's
            // scale by 1.5.
            scaleX *= ((target.getAScaleX() - 1 + _data.getOffsetScaleX()) * _scaleMix) + 1;
            scaleY *= ((target.getAScaleY() - 1 + _data.getOffsetScaleY()) * _scaleMix) + 1;
        }
        float shearY = bone->getAShearY();
        if (_shearMix != 0) shearY += (target.getAShearY() + _data.getOffsetShearY()) * _shearMix;
        bone->updateWorldTransform(x, y, rotation, scaleX, scaleY, bone->getAShearX(), shearY);
    }
}

} // namespace spine
