/*
 * Computes a bone's world matrix a, b, c, d and its world position from its local values and its
 * parent's world transform, and also works back from world to local. updateWorldTransform reads
 * the parent's matrix directly, so parents must be updated before their children. The bone data's
 * transform mode decides which parts of the parent carry over, and the skeleton's scale and
 * position frame the whole result. updateAppliedTransform inverts this to recover applied local
 * values, and the remaining methods map points and angles between the two spaces.
 */
#include "editor-support/spine/Bone.h"

#include "editor-support/spine/BoneData.h"
#include "editor-support/spine/MathUtil.h"
#include "editor-support/spine/Skeleton.h"

namespace spine {

SPINE_RTTI_IMPL(Bone, Updatable)

bool Bone::yDown = false;

void Bone::setYDown(bool value) { yDown = value; }
bool Bone::isYDown() { return yDown; }

// Only the local pose is loaded here. The world matrix stays identity until the first update.
Bone::Bone(BoneData& data, Skeleton& skeleton, Bone* parent) : _data(data), _skeleton(skeleton), _parent(parent) {
    setToSetupPose();
}

Bone::~Bone() = default;

void Bone::update() { updateWorldTransform(_x, _y, _rotation, _scaleX, _scaleY, _shearX, _shearY); }

void Bone::updateWorldTransform() { updateWorldTransform(_x, _y, _rotation, _scaleX, _scaleY, _shearX, _shearY); }

void Bone::setApplied(float x, float y, float rotation, float scaleX, float scaleY, float shearX, float shearY) {
    _ax = x;
    _ay = y;
    _arotation = rotation;
    _ascaleX = scaleX;
    _ascaleY = scaleY;
    _ashearX = shearX;
    _ashearY = shearY;
    _appliedValid = true;
}

void Bone::updateWorldTransform(float x, float y, float rotation, float scaleX, float scaleY, float shearX,
                                float shearY) {
    setApplied(x, y, rotation, scaleX, scaleY, shearX, shearY);

    float sx = _skeleton.getScaleX(), sy = _skeleton.getScaleY();
    // ry adds 90 because, before shear, the y axis lies a right angle from the x axis.
    float rx = rotation + shearX, ry = rotation + 90 + shearY;
    // Without shear the y axis is the x axis turned a right angle: half the trigonometry.
    float cosX = MathUtil::cosDeg(rx), sinX = MathUtil::sinDeg(rx), cosY, sinY;
    if (shearX == shearY) {
        // With equal shears ry is rx + 90, and cos(rx + 90) = -sin(rx), sin(rx + 90) = cos(rx).
        cosY = -sinX;
        sinY = cosX;
    } else {
        cosY = MathUtil::cosDeg(ry);
        sinY = MathUtil::sinDeg(ry);
    }

    // For a root, the skeleton scale and position act as the parent. For example, rotation 0,
    // scale 1 and skeleton scale (2, -1) give a = 2, b = 0, c = 0, d = -1.
    if (!_parent) {
        _a = cosX * scaleX * sx;
        _b = cosY * scaleY * sx;
        _c = sinX * scaleX * sy;
        _d = sinY * scaleY * sy;
        _worldX = x * sx + _skeleton.getX();
        _worldY = y * sy + _skeleton.getY();
        return;
    }

    float pa = _parent->_a, pb = _parent->_b, pc = _parent->_c, pd = _parent->_d;
    // In every mode the position follows the parent's full transform; only the matrix differs
    // between modes.
    _worldX = pa * x + pb * y + _parent->_worldX;
    _worldY = pc * x + pd * y + _parent->_worldY;

    switch (_data.getTransformMode()) {
    // Parent rotation, scale and shear are all dropped, and only the skeleton scale is applied.
    // The early return keeps that scale from being applied a second time at the end.
    case TransformMode_OnlyTranslation:
        _a = cosX * scaleX * sx;
        _b = cosY * scaleY * sx;
        _c = sinX * scaleX * sy;
        _d = sinY * scaleY * sy;
        return;
    case TransformMode_NoRotationOrReflection: {
        // s is the squared length of the parent's x axis. The rebuilt parent frame has a y axis
        // perpendicular to the x axis and a positive determinant, which removes parent shear and
        // reflection. Subtracting parentRotation then removes the parent's rotation.
        float s = pa * pa + pc * pc;
        float parentRotation;
        if (s > 0.0001f) {
            s = MathUtil::abs(pa * pd - pb * pc) / s;
            // The skeleton scale is divided out here and applied again once, after the switch.
            pa /= sx;
            pc /= sy;
            pb = pc * s;
            pd = pa * s;
            parentRotation = MathUtil::atan2(pc, pa) * MathUtil::Rad_Deg;
        } else {
            pa = 0;
            pc = 0;
            parentRotation = 90 - MathUtil::atan2(pd, pb) * MathUtil::Rad_Deg;
        }
        float lrx = rotation + shearX - parentRotation;
        float lry = rotation + shearY - parentRotation + 90;
        float la = MathUtil::cosDeg(lrx) * scaleX, lb = MathUtil::cosDeg(lry) * scaleY;
        float lc = MathUtil::sinDeg(lrx) * scaleX, ld = MathUtil::sinDeg(lry) * scaleY;
        _a = pa * la - pb * lc;
        _b = pa * lb - pb * ld;
        _c = pc * la + pd * lc;
        _d = pc * lb + pd * ld;
        break;
    }
    case TransformMode_NoScale:
    case TransformMode_NoScaleOrReflection: {
        // Only the bone's rotation is pushed through the parent matrix. The resulting direction is
        // then normalized, so the parent's scale is dropped.
        float cosine = MathUtil::cosDeg(rotation), sine = MathUtil::sinDeg(rotation);
        float za = (pa * cosine + pb * sine) / sx;
        float zc = (pc * cosine + pd * sine) / sy;
        float s = MathUtil::sqrt(za * za + zc * zc);
        if (s > 0.00001f) {
            za /= s;
            zc /= s;
        }
        // After normalizing, s is about 1. If the vector was too short to normalize, s keeps that
        // tiny length.
        s = MathUtil::sqrt(za * za + zc * zc);
        // NoScale keeps reflection: s flips sign when the parent determinant's sign differs from
        // the sign implied by the skeleton's own scale.
        if (_data.getTransformMode() == TransformMode_NoScale && (pa * pd - pb * pc < 0) != ((sx < 0) != (sy < 0)))
            s = -s;
        // The y axis is the x axis turned 90 degrees, with length s.
        float r = MathUtil::Pi / 2 + MathUtil::atan2(zc, za);
        float zb = MathUtil::cos(r) * s, zd = MathUtil::sin(r) * s;
        // Local shear and scale are applied on top of the rotated, unscaled frame. Rotation is not
        // added again here because it is already inside za and zc.
        float la = MathUtil::cosDeg(shearX) * scaleX, lb = MathUtil::cosDeg(90 + shearY) * scaleY;
        float lc = MathUtil::sinDeg(shearX) * scaleX, ld = MathUtil::sinDeg(90 + shearY) * scaleY;
        _a = za * la + zb * lc;
        _b = za * lb + zb * ld;
        _c = zc * la + zd * lc;
        _d = zc * lb + zd * ld;
        break;
    }
    // The parent matrix already contains the skeleton scale, so the return skips the final
    // scaling.
    default: {  // normal, and any mode value outside the enum
        float la = cosX * scaleX, lb = cosY * scaleY;
        float lc = sinX * scaleX, ld = sinY * scaleY;
        _a = pa * la + pb * lc;
        _b = pa * lb + pb * ld;
        _c = pc * la + pd * lc;
        _d = pc * lb + pd * ld;
        return;
    }
    }
    // Only the NoRotationOrReflection, NoScale and NoScaleOrReflection modes reach this point.
    // They built the matrix without the skeleton scale, so it is applied here.
    _a *= sx;
    _b *= sx;
    _c *= sy;
    _d *= sy;
}

void Bone::setToSetupPose() {
    _x = _data.getX();
    _y = _data.getY();
    _rotation = _data.getRotation();
    _scaleX = _data.getScaleX();
    _scaleY = _data.getScaleY();
    _shearX = _data.getShearX();
    _shearY = _data.getShearY();
}

void Bone::resetApplied() { setApplied(_x, _y, _rotation, _scaleX, _scaleY, _shearX, _shearY); }

void Bone::updateAppliedTransform() {
    _appliedValid = true;
    // The root's parent frame is the skeleton's own scale and position.
    float pa, pb, pc, pd, px, py;
    if (_parent) {
        pa = _parent->_a, pb = _parent->_b, pc = _parent->_c, pd = _parent->_d;
        px = _parent->_worldX, py = _parent->_worldY;
    } else {
        pa = _skeleton.getScaleX(), pb = 0, pc = 0, pd = _skeleton.getScaleY();
        px = _skeleton.getX(), py = _skeleton.getY();
    }
    float det = pa * pd - pb * pc;
    // A singular parent gives pid 0. The applied position and scales then become 0 and the
    // rotation -90, with no division by zero.
    float pid = det != 0 ? 1 / det : 0;
    float dx = _worldX - px, dy = _worldY - py;
    _ax = dx * pd * pid - dy * pb * pid;
    _ay = dy * pa * pid - dx * pc * pid;
    // These are the entries of the inverse parent matrix. The r values are the bone's local
    // matrix, that is, the inverse parent matrix times the world matrix.
    float ia = pid * pd, id = pid * pa, ib = pid * pb, ic = pid * pc;
    float ra = ia * _a - ib * _c;
    float rb = ia * _b - ib * _d;
    float rc = id * _c - ic * _a;
    float rd = id * _d - ic * _b;
    // x axis: rotation and scale x; y axis: scale y (negative when mirrored)
    // and the shear from where the y axis would be without it.
    _ashearX = 0;
    _ascaleX = MathUtil::sqrt(ra * ra + rc * rc);
    float length = MathUtil::sqrt(rb * rb + rd * rd);
    // A negative local determinant means a reflection, which is carried in the sign of scale y.
    bool mirrored = ra * rd - rb * rc < 0;
    _ascaleY = mirrored ? -length : length;
    // If the x axis has collapsed, the rotation is taken from the y axis and shear is set to 0.
    if (_ascaleX > 0.0001f) {
        _arotation = MathUtil::atan2(rc, ra) * MathUtil::Rad_Deg;
        float yAngle = mirrored ? MathUtil::atan2(-rd, -rb) : MathUtil::atan2(rd, rb);
        // For example, an x axis at 0 degrees and a y axis at 100 degrees give shearY 10.
        _ashearY = MathUtil::wrap360(yAngle * MathUtil::Rad_Deg - _arotation - 90);
    } else {
        _ascaleX = 0;
        _ashearY = 0;
        _arotation = (mirrored ? MathUtil::atan2(-rd, -rb) : MathUtil::atan2(rd, rb)) * MathUtil::Rad_Deg - 90;
    }
}

void Bone::worldToLocal(float worldX, float worldY, float& outLocalX, float& outLocalY) {
    // This is the inverse of the world matrix. A singular matrix maps every point onto the bone's
    // origin.
    float det = _a * _d - _b * _c;
    float inverse = det != 0 ? 1 / det : 0;
    float x = worldX - _worldX, y = worldY - _worldY;
    outLocalX = x * _d * inverse - y * _b * inverse;
    outLocalY = y * _a * inverse - x * _c * inverse;
}

void Bone::localToWorld(float localX, float localY, float& outWorldX, float& outWorldY) {
    outWorldX = localX * _a + localY * _b + _worldX;
    outWorldY = localX * _c + localY * _d + _worldY;
}

float Bone::worldToLocalRotation(float worldRotation) {
    float sine = MathUtil::sinDeg(worldRotation), cosine = MathUtil::cosDeg(worldRotation);
    // The direction is carried through the adjugate of the world matrix to get its angle in the
    // bone's axes. The local rotation minus shearX is then added.
    return MathUtil::atan2(_a * sine - _c * cosine, _d * cosine - _b * sine) * MathUtil::Rad_Deg + _rotation - _shearX;
}

float Bone::localToWorldRotation(float localRotation) {
    // This undoes worldToLocalRotation: the same offset is removed, then the direction goes
    // through the world matrix.
    localRotation -= _rotation - _shearX;
    float sine = MathUtil::sinDeg(localRotation), cosine = MathUtil::cosDeg(localRotation);
    return MathUtil::atan2(cosine * _c + sine * _d, cosine * _a + sine * _b) * MathUtil::Rad_Deg;
}

void Bone::rotateWorld(float degrees) { rotateWorldRadians(degrees * MathUtil::Deg_Rad); }

void Bone::rotateWorldRadians(float radians) {
    // The old entries are kept because each new entry is computed from the unrotated matrix.
    float a = _a, b = _b, c = _c, d = _d;
    float cosine = MathUtil::cos(radians), sine = MathUtil::sin(radians);
    _a = cosine * a - sine * c;
    _b = cosine * b - sine * d;
    _c = sine * a + cosine * c;
    _d = sine * b + cosine * d;
    _appliedValid = false;
}

float Bone::getWorldToLocalRotationX() {
    // A root has no parent to measure against, so the applied rotation is returned.
    if (!_parent) return _arotation;
    Bone& p = *_parent;
    // This is the angle of the bone's world x axis in the parent's axes, using the parent adjugate
    // times (a, c).
    return MathUtil::atan2(p._a * _c - p._c * _a, p._d * _a - p._b * _c) * MathUtil::Rad_Deg;
}

float Bone::getWorldToLocalRotationY() {
    if (!_parent) return _arotation;
    Bone& p = *_parent;
    return MathUtil::atan2(p._a * _d - p._c * _b, p._d * _b - p._b * _d) * MathUtil::Rad_Deg;
}

// These read the world matrix directly, so they include the parent and skeleton scale.
float Bone::getWorldRotationX() { return MathUtil::atan2(_c, _a) * MathUtil::Rad_Deg; }
float Bone::getWorldRotationY() { return MathUtil::atan2(_d, _b) * MathUtil::Rad_Deg; }
float Bone::getWorldScaleX() { return MathUtil::sqrt(_a * _a + _c * _c); }
float Bone::getWorldScaleY() { return MathUtil::sqrt(_b * _b + _d * _d); }

} // namespace spine
