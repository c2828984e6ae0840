/*
 * Solves inverse kinematics for one bone or a parent-child pair, rewriting their world transforms
 * so they point at or reach a target position. The instance apply() reads the target bone's world
 * position and the constraint's current settings, then calls one of the two static solvers. The
 * one-bone solver works in the parent's frame and the pair solver in the grandparent's frame. Both
 * refresh stale applied values, compute an angle change, fold it into [-180, 180], blend it by
 * alpha and call updateWorldTransform, so the ancestors' world transforms must already be current.
 */
#include "editor-support/spine/IkConstraint.h"

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/BoneData.h"
#include "editor-support/spine/IkConstraintData.h"
#include "editor-support/spine/MathUtil.h"
#include "editor-support/spine/Skeleton.h"

namespace spine {

SPINE_RTTI_IMPL(IkConstraint, Updatable)

namespace {
// Folds once into [-180, 180].
float foldOnce(float degrees) {
    if (degrees > 180) return degrees - 360;
    if (degrees < -180) return degrees + 360;
    return degrees;
}
} // namespace

IkConstraint::IkConstraint(IkConstraintData& data, Skeleton& skeleton)
    : _data(data),
      _skeleton(skeleton),
      _target(skeleton.boneFor(data.getTarget())),
      _bendDirection(data.getBendDirection()),
      _compress(data.getCompress()),
      _stretch(data.getStretch()),
      _mix(data.getMix()),
      _softness(data.getSoftness()) {
    // Bones that boneFor cannot map are left out, so the list can hold fewer bones than the data,
    // and apply() then goes by the new count.
    for (BoneData* boneData : data.getBones())
        if (Bone* bone = skeleton.boneFor(boneData)) _bones.add(bone);
}

IkConstraint::~IkConstraint() = default;

int IkConstraint::getOrder() { return static_cast<int>(_data.getOrder()); }

bool IkConstraint::setTarget(Bone* v) {
    if (v && &v->getSkeleton() != &_skeleton) return false;
    _target = v;
    return true;
}

void IkConstraint::update() { apply(); }

void IkConstraint::apply() {
    if (!_target) return;
    // Only exactly one or two bones are solved; any other count leaves the bones as they are. The
    // single-bone path takes uniform from the data and compress from this constraint; the pair
    // path has no compress.
    if (_bones.size() == 1) {
        if (_bones[0]->getParent())
            apply(*_bones[0], _target->getWorldX(), _target->getWorldY(), _compress, _stretch, _data.getUniform(), _mix);
    } else if (_bones.size() == 2) {
        Bone& parent = *_bones[0];
        Bone& child = *_bones[1];
        // The pair is solved only when the second bone is the direct child of the first and the
        // first has a parent of its own.
        if (parent.getParent() && child.getParent() == &parent)
            apply(parent, child, _target->getWorldX(), _target->getWorldY(), _bendDirection, _stretch, _softness, _mix);
    }
}

void IkConstraint::apply(Bone& bone, float targetX, float targetY, bool compress, bool stretch, bool uniform,
                         float alpha) {
    Bone* parent = bone.getParent();
    if (!parent) return;
    // Applied (local) values are rebuilt from the world transform when marked stale, since the
    // solve below reads them.
    if (!bone.isAppliedValid()) bone.updateAppliedTransform();
    Skeleton& skeleton = bone.getSkeleton();
    float pa = parent->getA(), pb = parent->getB(), pc = parent->getC(), pd = parent->getD();
    // Starts as the negated current angle so that adding the target's angle gives the change still
    // needed.
    float rotationIK = -bone.getAShearX() - bone.getAppliedRotation();
    float tx, ty;
    TransformMode mode = bone.getData().getTransformMode();
    // A bone that inherits only translation measures the target from its own world position,
    // untransformed.
    if (mode == TransformMode_OnlyTranslation) {
        tx = targetX - bone.getWorldX();
        ty = targetY - bone.getWorldY();
    } else {
        // The parent's second column is rebuilt perpendicular to the first, scaled by
        // |det|/(pa²+pc²) and the skeleton scale, and the first column's angle is added to
        // rotationIK.
        if (mode == TransformMode_NoRotationOrReflection) {
            float sx = skeleton.getScaleX(), sy = skeleton.getScaleY();
            float s = MathUtil::abs(pa * pd - pb * pc) / (pa * pa + pc * pc);
            float sa = pa / sx, sc = pc / sy;
            pb = -sc * s * sx;
            pd = sa * s * sy;
            rotationIK += MathUtil::atan2(sc, sa) * MathUtil::Rad_Deg;
        }
        // The target is moved into the parent's frame with the inverse of its 2x2 matrix, then
        // made relative to the bone's local position.
        float x = targetX - parent->getWorldX(), y = targetY - parent->getWorldY();
        float d = pa * pd - pb * pc;
        tx = (x * pd - y * pb) / d - bone.getAX();
        ty = (y * pa - x * pc) / d - bone.getAY();
    }
    rotationIK += MathUtil::atan2(ty, tx) * MathUtil::Rad_Deg;
    // A negative x scale points the bone backwards, so half a turn is added.
    if (bone.getAScaleX() < 0) rotationIK += 180;
    rotationIK = foldOnce(rotationIK);
    float sx = bone.getAScaleX(), sy = bone.getAScaleY();
    if (compress || stretch) {
        // For these modes the distance is measured in world units instead of in the parent's
        // frame.
        if (mode == TransformMode_NoScale || mode == TransformMode_NoScaleOrReflection) {
            tx = targetX - bone.getWorldX();
            ty = targetY - bone.getWorldY();
        }
        // b is the bone's reach in local units; a zero or negative length or scale leaves it too
        // small and skips the scaling. Example: length 10, scale 1, target 15 away and alpha 0.5
        // give s = 1.25.
        float b = bone.getData().getLength() * sx;
        float dd = MathUtil::sqrt(tx * tx + ty * ty);
        if (b > 0.0001f && ((compress && dd < b) || (stretch && dd > b))) {
            float s = (dd / b - 1) * alpha + 1;
            sx *= s;
            if (uniform) sy *= s;
        }
    }
    // Scale was already blended above, so only the rotation change is scaled by alpha here.
    bone.updateWorldTransform(bone.getAX(), bone.getAY(), bone.getAppliedRotation() + rotationIK * alpha, sx, sy,
                              bone.getAShearX(), bone.getAShearY());
}

void IkConstraint::apply(Bone& parent, Bone& child, float targetX, float targetY, int bendDir, bool stretch,
                         float softness, float alpha) {
    Bone* grandparent = parent.getParent();
    if (!grandparent) return;
    // With no mix the parent is left as is and only the child's world transform is refreshed from
    // its local values.
    if (alpha == 0) {
        child.updateWorldTransform();
        return;
    }
    if (!parent.isAppliedValid()) parent.updateAppliedTransform();
    if (!child.isAppliedValid()) child.updateAppliedTransform();
    float px = parent.getAX(), py = parent.getAY();
    // The signs are split off the scales. os1 and os2 add half a turn for a negative x scale, and
    // s2 flips once for each negative parent scale, so the solve below works on positive scales.
    float psx = parent.getAScaleX(), sx = psx, psy = parent.getAScaleY(), csx = child.getAScaleX();
    int os1, os2, s2;
    if (psx < 0) {
        psx = -psx;
        os1 = 180;
        s2 = -1;
    } else {
        os1 = 0;
        s2 = 1;
    }
    if (psy < 0) {
        psy = -psy;
        s2 = -s2;
    }
    if (csx < 0) {
        csx = -csx;
        os2 = 180;
    } else {
        os2 = 0;
    }
    float cx = child.getAX(), cy, cwx, cwy;
    float a = parent.getA(), b = parent.getB(), c = parent.getC(), d = parent.getD();
    // Within 0.0001 the parent counts as uniformly scaled; otherwise the child's local y is
    // dropped (cy = 0), so the child sits on the parent's x axis.
    bool uniform = MathUtil::abs(psx - psy) <= 0.0001f;
    if (!uniform) {
        cy = 0;
        cwx = a * cx + parent.getWorldX();
        cwy = c * cx + parent.getWorldY();
    } else {
        cy = child.getAY();
        cwx = a * cx + b * cy + parent.getWorldX();
        cwy = c * cx + d * cy + parent.getWorldY();
    }
    // The child's position and the target are both taken into the grandparent's frame, relative to
    // the parent's local position. l1 is then the parent-to-child length and l2 the child's length
    // times its absolute x scale.
    a = grandparent->getA();
    b = grandparent->getB();
    c = grandparent->getC();
    d = grandparent->getD();
    float id = 1 / (a * d - b * c);
    float x = cwx - grandparent->getWorldX(), y = cwy - grandparent->getWorldY();
    float dx = (x * d - y * b) * id - px, dy = (y * a - x * c) * id - py;
    float l1 = MathUtil::sqrt(dx * dx + dy * dy), l2 = child.getData().getLength() * csx;
    // When the child sits on the parent's origin there is no triangle to solve, so the parent
    // alone aims at the target and the child keeps its local values with zero rotation.
    if (l1 < 0.0001f) {
        apply(parent, targetX, targetY, false, stretch, false, alpha);
        child.updateWorldTransform(cx, cy, 0, child.getAScaleX(), child.getAScaleY(), child.getAShearX(),
                                   child.getAShearY());
        return;
    }
    x = targetX - grandparent->getWorldX();
    y = targetY - grandparent->getWorldY();
    float tx = (x * d - y * b) * id - px, ty = (y * a - x * c) * id - py;
    float dd = tx * tx + ty * ty;
    // Softness eases the reach near full extension: once the target is within softness of l1 +
    // l2*psx, it is pulled toward the parent. Example with unit scales: softness 10, full reach
    // 100 and a target 100 away give sd = 10 and p = -0.5, then 0.025, so the target moves in to
    // 97.5.
    if (softness != 0) {
        softness *= psx * (csx + 1) / 2;
        float td = MathUtil::sqrt(dd), sd = td - l1 - l2 * psx + softness;
        if (sd > 0) {
            float p = MathUtil::min(1.0f, sd / (softness * 2)) - 1;
            p = (sd - softness * (1 - p * p)) / td;
            tx -= p * tx;
            ty -= p * ty;
            dd = tx * tx + ty * ty;
        }
    }
    float a1, a2;
    // Uniform scale uses the law of cosines for the child's angle, with l2 first scaled into the
    // parent's units.
    if (uniform) {
        l2 *= psx;
        float cosine = (dd - l1 * l1 - l2 * l2) / (2 * l1 * l2);
        // Clamping keeps acos defined. Below -1 the target is too close and the child folds fully
        // back. Above 1 it is out of reach, and with stretch the parent's x scale grows by the
        // reach ratio: l1 = l2 = 10 and a target 30 away give 1.5 at alpha 1.
        if (cosine < -1) {
            cosine = -1;
        } else if (cosine > 1) {
            cosine = 1;
            if (stretch) sx *= (MathUtil::sqrt(dd) / (l1 + l2) - 1) * alpha + 1;
        }
        // bendDir's sign picks the side the elbow bends to; a1 is the target's angle minus the
        // angle the bent child adds at the parent.
        a2 = MathUtil::acos(cosine) * bendDir;
        float ea = l1 + l2 * cosine, eb = l2 * MathUtil::sin(a2);
        a1 = MathUtil::atan2(ty * ea - tx * eb, tx * ea + ty * eb);
    } else {
        // An ellipse: the child's reach scaled differently on each axis.
        float ea = psx * l2, eb = psy * l2;
        float aa = ea * ea, bb = eb * eb, ta = MathUtil::atan2(ty, tx);
        // Solves c2·r² + c1·r + c0 = 0 for r, the x coordinate where the circle of the target's
        // distance meets the ellipse centred at (l1, 0). q takes c1's sign to avoid cancellation,
        // and the root of smaller magnitude is used.
        float c0 = bb * l1 * l1 + aa * dd - aa * bb, c1 = -2 * bb * l1, c2 = bb - aa;
        float disc = c1 * c1 - 4 * c2 * c0;
        bool solved = false;
        if (disc >= 0) {
            float q = MathUtil::sqrt(disc);
            if (c1 < 0) q = -q;
            q = -(c1 + q) / 2;
            float r0 = q / c2, r1 = c0 / q;
            float r = MathUtil::abs(r0) < MathUtil::abs(r1) ? r0 : r1;
            // A root with r² above dd has no matching y, so the solve counts as failed.
            if (r * r <= dd) {
                y = MathUtil::sqrt(dd - r * r) * bendDir;
                a1 = ta - MathUtil::atan2(y, r);
                a2 = MathUtil::atan2(y / psy, (r - l1) / psx);
                solved = true;
            }
        }
        // For an unreachable target, the nearest and farthest ellipse points come from the two
        // ends of its x axis and from the stationary point at acos(-ea·l1/(aa-bb)) when that lies
        // in [-1, 1]. The bones take whichever of the two lies on dd's side of the midpoint of
        // their squared distances.
        if (!solved) {
            float minAngle = MathUtil::Pi, minX = l1 - ea, minDist = minX * minX, minY = 0;
            float maxAngle = 0, maxX = l1 + ea, maxDist = maxX * maxX, maxY = 0;
            float angle = -ea * l1 / (aa - bb);
            if (angle >= -1 && angle <= 1) {
                angle = MathUtil::acos(angle);
                x = ea * MathUtil::cos(angle) + l1;
                y = eb * MathUtil::sin(angle);
                float dist = x * x + y * y;
                if (dist < minDist) {
                    minAngle = angle;
                    minDist = dist;
                    minX = x;
                    minY = y;
                }
                if (dist > maxDist) {
                    maxAngle = angle;
                    maxDist = dist;
                    maxX = x;
                    maxY = y;
                }
            }
            if (dd <= (minDist + maxDist) / 2) {
                a1 = ta - MathUtil::atan2(minY * bendDir, minX);
                a2 = minAngle * bendDir;
            } else {
                a1 = ta - MathUtil::atan2(maxY * bendDir, maxX);
                a2 = maxAngle * bendDir;
            }
        }
    }
    // os is the angle of the child's offset from the parent's x axis; it is removed from the
    // parent's angle and added to the child's. The reflection terms restore the signs split off
    // earlier, and each result is a change from the applied rotation, folded and blended by alpha.
    float os = MathUtil::atan2(cy, cx) * s2;
    float rotation = parent.getAppliedRotation();
    a1 = foldOnce((a1 - os) * MathUtil::Rad_Deg + os1 - rotation);
    // The parent's shear is cleared, and its x scale carries any stretch.
    parent.updateWorldTransform(px, py, rotation + a1 * alpha, sx, parent.getAScaleY(), 0, 0);
    rotation = child.getAppliedRotation();
    a2 = foldOnce(((a2 + os) * MathUtil::Rad_Deg - child.getAShearX()) * s2 + os2 - rotation);
    child.updateWorldTransform(cx, cy, rotation + a2 * alpha, child.getAScaleX(), child.getAScaleY(),
                               child.getAShearX(), child.getAShearY());
}

} // namespace spine
