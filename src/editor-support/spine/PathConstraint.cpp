/*
 * Moves, turns and optionally stretches a chain of bones to follow the path attachment shown in a
 * target slot. apply turns bone lengths and the spacing mode into spaces, computeWorldPositions
 * walks those spaces along the path writing an x, y and angle for each, and apply then moves each
 * bone to its point and aims it at the next. The scratch vectors are members reused across calls,
 * and the returned pointer points into _positions.
 */
#include "editor-support/spine/PathConstraint.h"

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/BoneData.h"
#include "editor-support/spine/MathUtil.h"
#include "editor-support/spine/PathAttachment.h"
#include "editor-support/spine/PathConstraintData.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/Slot.h"

namespace spine {

SPINE_RTTI_IMPL(PathConstraint, Updatable)

namespace {
constexpr float kEpsilon = 0.00001f;
// Constant speed finds a position's curve by 4-chord curve lengths, then
// its place inside the curve by 10 chords.
constexpr int kCurveSteps = 4;
constexpr int kSegments = 10;

// A mode outside its enum (scripts may store any number) acts as the
// skeleton files' default for it.
PositionMode positionModeOf(const PathConstraintData& data) {
    // Only values above the enum's last member are replaced: Percent here, Length for spacing,
    // Tangent for rotation, matching PathConstraintData's defaults.
    PositionMode mode = data.getPositionMode();
    return mode <= PositionMode_Percent ? mode : PositionMode_Percent;
}
SpacingMode spacingModeOf(const PathConstraintData& data) {
    SpacingMode mode = data.getSpacingMode();
    return mode <= SpacingMode_Percent ? mode : SpacingMode_Length;
}
RotateMode rotateModeOf(const PathConstraintData& data) {
    RotateMode mode = data.getRotateMode();
    return mode <= RotateMode_ChainScale ? mode : RotateMode_Tangent;
}

// Point of the cubic Bezier (x1, y1) (cx1, cy1) (cx2, cy2) (x2, y2) at t.
void bezierPoint(const float* p, float t, float& x, float& y) {
    float u = 1 - t, uu = u * u, tt = t * t;
    float w0 = uu * u, w1 = 3 * uu * t, w2 = 3 * u * tt, w3 = tt * t;
    x = p[0] * w0 + p[2] * w1 + p[4] * w2 + p[6] * w3;
    y = p[1] * w0 + p[3] * w1 + p[5] * w2 + p[7] * w3;
}

// Chord lengths of the curve through the points at t = 1/steps, 2/steps,
// ..., 1, found by forward differences (as the exporter measures them);
// cumulative into segments when given. Returns the total.
float chordLengths(const float* p, int steps, float* segments) {
    // dfx starts as the first step's change in x; adding the second and third differences each
    // step gives the next change without evaluating the curve. Example: the straight curve (0,0)
    // (1,0) (2,0) (3,0) has a and b 0 and c 3, so 4 steps give chords of 0.75 and a total of 3.
    float h = 1.0f / static_cast<float>(steps), hh = h * h, hhh = hh * h;
    // Power form a t^3 + b t^2 + c t + p0, per axis.
    float bx = 3 * (p[0] - 2 * p[2] + p[4]), by = 3 * (p[1] - 2 * p[3] + p[5]);
    float ax = p[6] - p[0] + 3 * (p[2] - p[4]), ay = p[7] - p[1] + 3 * (p[3] - p[5]);
    float cx = 3 * (p[2] - p[0]), cy = 3 * (p[3] - p[1]);
    float dfx = ax * hhh + bx * hh + cx * h, dfy = ay * hhh + by * hh + cy * h;
    float ddfx = 6 * ax * hhh + 2 * bx * hh, ddfy = 6 * ay * hhh + 2 * by * hh;
    float dddfx = 6 * ax * hhh, dddfy = 6 * ay * hhh;
    float length = 0;
    for (int i = 0; i < steps; ++i) {
        length += MathUtil::sqrt(dfx * dfx + dfy * dfy);
        if (segments) segments[i] = length;
        dfx += ddfx;
        dfy += ddfy;
        ddfx += dddfx;
        ddfy += dddfy;
    }
    return length;
}

// Steps index on through the cumulative lengths[0, count) to the span that
// holds p (the last one past the end); p's fraction of that span.
float spanFraction(const float* lengths, size_t count, size_t& index, float p) {
    // index only moves forward, so callers keep it across rising p. Example: lengths {10, 25, 40}
    // and p 30 from index 0 stop at 2, giving (30 - 25) / 15 = 0.33; a zero-length span gives 0.
    for (; index + 1 < count && p > lengths[index]; ++index) {
    }
    float end = lengths[index], start = index == 0 ? 0 : lengths[index - 1];
    return end > start ? (p - start) / (end - start) : 0;
}

// Beyond the start: along the first point's out-handle direction.
void addBeforePosition(float p, const float* temp, float* out) {
    // temp holds the first point then its out-handle; p is negative, so the point lies behind the
    // start, opposite the handle.
    float x1 = temp[0], y1 = temp[1], r = MathUtil::atan2(temp[3] - y1, temp[2] - x1);
    out[0] = x1 + p * MathUtil::cos(r);
    out[1] = y1 + p * MathUtil::sin(r);
    out[2] = r;
}

// Beyond the end: along the last point's in-handle direction.
void addAfterPosition(float p, const float* temp, float* out) {
    // temp holds the last curve's in-handle then the last point; p is the distance past the end.
    float x1 = temp[2], y1 = temp[3], r = MathUtil::atan2(y1 - temp[1], x1 - temp[0]);
    out[0] = x1 + p * MathUtil::cos(r);
    out[1] = y1 + p * MathUtil::sin(r);
    out[2] = r;
}

void addCurvePosition(float p, const float* c, float* out, bool tangents) {
    float x1 = c[0], y1 = c[1], cx1 = c[2], cy1 = c[3], cx2 = c[4], cy2 = c[5];
    // At the very start, or for a NaN fraction, the start point is used with the out-handle's
    // direction, written even without tangents.
    if (p < kEpsilon || MathUtil::isNan(p)) {
        out[0] = x1;
        out[1] = y1;
        out[2] = MathUtil::atan2(cy1 - y1, cx1 - x1);
        return;
    }
    float x, y;
    bezierPoint(c, p, x, y);
    out[0] = x;
    out[1] = y;
    if (!tangents) return;
    if (p < 0.001f) {
        out[2] = MathUtil::atan2(cy1 - y1, cx1 - x1);
        return;
    }
    // The tangent runs from the de Casteljau point of the first three
    // control points to the curve point.
    float u = 1 - p, uu = u * u, ut = u * p, tt = p * p;
    out[2] = MathUtil::atan2(y - (y1 * uu + cy1 * ut * 2 + cy2 * tt), x - (x1 * uu + cx1 * ut * 2 + cx2 * tt));
}
} // namespace

// Bone data with no bone in this skeleton are skipped, so _bones can be shorter than the data's
// list. Position, spacing and mixes are copied once and then kept here.
PathConstraint::PathConstraint(PathConstraintData& data, Skeleton& skeleton)
    : _data(data),
      _skeleton(skeleton),
      _target(skeleton.slotFor(data.getTarget())),
      _position(data.getPosition()),
      _spacing(data.getSpacing()),
      _rotateMix(data.getRotateMix()),
      _translateMix(data.getTranslateMix()) {
    for (BoneData* boneData : data.getBones())
        if (Bone* bone = skeleton.boneFor(boneData)) _bones.add(bone);
}

PathConstraint::~PathConstraint() = default;

int PathConstraint::getOrder() { return static_cast<int>(_data.getOrder()); }

bool PathConstraint::setTarget(Slot* v) {
    if (v && &v->getSkeleton() != &_skeleton) return false;
    _target = v;
    return true;
}

void PathConstraint::update() { apply(); }

void PathConstraint::apply() {
    if (!_target) return;
    Attachment* attachment = _target->getAttachment();
    if (!attachment || !attachment->getRTTI().instanceOf(PathAttachment::rtti)) return;
    float rotateMix = _rotateMix, translateMix = _translateMix;
    bool translate = translateMix > 0, rotate = rotateMix > 0;
    if (!translate && !rotate) return;

    SpacingMode spacingMode = spacingModeOf(_data);
    bool percentSpacing = spacingMode == SpacingMode_Percent;
    RotateMode rotateMode = rotateModeOf(_data);
    bool tangents = rotateMode == RotateMode_Tangent, scale = rotateMode == RotateMode_ChainScale;
    size_t boneCount = _bones.size();
    if (boneCount == 0) return;
    // Tangent mode needs one position per bone, since each angle comes from the path; other modes
    // need one more so the last bone can aim at it: 3 bones give 3 spaces or 4.
    size_t spacesCount = tangents ? boneCount : boneCount + 1;
    _spaces.setSize(spacesCount, 0);
    _spaces[0] = 0;
    if (scale) _lengths.setSize(boneCount, 0);
    float spacing = _spacing;
    // ChainScale never coincides with Tangent, so when _lengths is filled this loop covers every
    // bone.
    if (scale || !percentSpacing) {
        bool lengthSpacing = spacingMode == SpacingMode_Length;
        for (size_t i = 0, n = spacesCount - 1; i < n; ++i) {
            Bone* bone = _bones[i];
            float setupLength = bone->getData().getLength();
            // World length of the setup length along the bone's world x axis (a, c): setup length
            // 50 with a 2 and c 0 gives 100.
            float x = setupLength * bone->getA(), y = setupLength * bone->getC();
            float length = MathUtil::sqrt(x * x + y * y);
            if (scale) _lengths[i] = setupLength < kEpsilon ? 0 : length;
            // Spaces follow the bone's world stretch. Example: setup length 50, world length 100,
            // spacing 10 give 120 in Length mode and 20 in any other non-percent mode; a percent
            // spacing stays a fraction.
            if (setupLength < kEpsilon)
                _spaces[i + 1] = 0;
            else if (percentSpacing)
                _spaces[i + 1] = spacing;
            else
                _spaces[i + 1] = (lengthSpacing ? setupLength + spacing : spacing) * length / setupLength;
        }
    } else {
        // Each space is a fraction, multiplied by the path length in computeWorldPositions.
        for (size_t i = 1; i < spacesCount; ++i) _spaces[i] = spacing;
    }

    float* positions = computeWorldPositions(*static_cast<PathAttachment*>(attachment), spacesCount, tangents,
                                             positionModeOf(_data) == PositionMode_Percent, percentSpacing);
    if (!positions) return;
    float boneX = positions[0], boneY = positions[1], offsetRotation = _data.getOffsetRotation();
    bool tip;
    // Tip placement runs only in Chain mode with no offset rotation.
    if (offsetRotation == 0) {
        tip = rotateMode == RotateMode_Chain;
    } else {
        tip = false;
        Bone& p = _target->getBone();
        // Offset degrees become radians, negated when the target bone's world transform is
        // mirrored: 90 gives -pi/2 then.
        offsetRotation *= p.getA() * p.getD() - p.getB() * p.getC() > 0 ? MathUtil::Deg_Rad : -MathUtil::Deg_Rad;
    }
    // Triplet i holds bone i's point and p indexes triplet i + 1, the next point.
    for (size_t i = 0, p = 3; i < boneCount; ++i, p += 3) {
        Bone& bone = *_bones[i];
        // Each coordinate moves toward the path point by translateMix: world x 0, target 10 and
        // mix 0.5 give 5.
        bone.setWorldX(bone.getWorldX() + (boneX - bone.getWorldX()) * translateMix);
        bone.setWorldY(bone.getWorldY() + (boneY - bone.getWorldY()) * translateMix);
        float x = positions[p], y = positions[p + 1], dx = x - boneX, dy = y - boneY;
        if (scale) {
            float length = _lengths[i];
            if (length >= kEpsilon) {
                // Stretch along x so the bone reaches the next point: distance 150 over length 100
                // gives 1.5 at mix 1 and 1.25 at mix 0.5.
                float s = (MathUtil::sqrt(dx * dx + dy * dy) / length - 1) * rotateMix + 1;
                bone.setA(bone.getA() * s);
                bone.setC(bone.getC() * s);
            }
        }
        boneX = x;
        boneY = y;
        if (rotate) {
            float a = bone.getA(), c = bone.getC(), r;
            // positions[p - 1] is this bone's own tangent; with a zero space the next point equals
            // this one, so the angle comes from the tangent written for that point, positions[p +
            // 2].
            if (tangents)
                r = positions[p - 1];
            else if (_spaces[i + 1] < kEpsilon)
                r = positions[p + 2];
            else
                r = MathUtil::atan2(dy, dx);
            r -= MathUtil::atan2(c, a);
            // At mix 1 the next bone starts at this bone's start plus its rotated length vector,
            // not at the next path point.
            if (tip) {
                float cosine = MathUtil::cos(r), sine = MathUtil::sin(r);
                float length = bone.getData().getLength();
                boneX += (length * (cosine * a - sine * c) - dx) * rotateMix;
                boneY += (length * (sine * a + cosine * c) - dy) * rotateMix;
            } else {
                r += offsetRotation;
            }
            // foldPi takes the short way round before mixing: a turn of 3pi/2 becomes -pi/2.
            bone.rotateWorldRadians(MathUtil::foldPi(r) * rotateMix);
        }
        bone.setAppliedValid(false);
    }
}

float* PathConstraint::computeWorldPositions(PathAttachment& path, size_t spacesCount, bool tangents,
                                             bool percentPosition, bool percentSpacing) {
    Slot& target = *_target;
    float position = _position;
    _positions.setSize(spacesCount * 3 + 2, 0);
    float* out = _positions.buffer();
    float* spaces = _spaces.buffer();
    bool closed = path.isClosed();
    size_t verticesLength = path.getWorldVerticesLength();
    // Never trust the stored length beyond what the vertices hold.
    if (verticesLength > path.getVertices().size() && path.getBones().size() == 0) return nullptr;
    // Each path point is 6 floats (in-handle, point, out-handle); an open path needs 2 points per
    // curve, a closed one 1. Example: 18 floats are 3 points, 2 curves open and 3 closed.
    size_t points = verticesLength / 6;
    if (points < (closed ? 1u : 2u)) return nullptr;
    size_t curveCount = closed ? points : points - 1;

    if (!path.isConstantSpeed()) {
        Vector<float>& lengths = path.getLengths();
        if (lengths.size() < curveCount) return nullptr;
        // Stored lengths are cumulative, so this entry is the total; NaN and non-positive totals
        // stop here.
        float pathLength = lengths[curveCount - 1];
        if (!(pathLength > 0)) return nullptr;
        if (percentPosition) position *= pathLength;
        if (percentSpacing)
            for (size_t i = 1; i < spacesCount; ++i) spaces[i] *= pathLength;
        _world.setSize(8, 0);
        float* world = _world.buffer();
        // Records which vertices _world holds so they are fetched only on a change; -3 matches
        // nothing at first.
        long previousCurve = -3;  // -1 before the path, -2 after it
        size_t curve = 0;
        for (size_t i = 0, o = 0; i < spacesCount; ++i, o += 3) {
            float space = spaces[i];
            position += space;
            float p = position;
            if (closed) {
                // fmod keeps the sign: with length 100, -30 becomes 70 and 250 becomes 50. The
                // search restarts because a wrapped position may fall earlier.
                p = MathUtil::fmod(p, pathLength);
                if (p < 0) p += pathLength;
                curve = 0;
            } else if (p < 0) {
                if (previousCurve != -1) {
                    previousCurve = -1;
                    path.computeWorldVertices(target, 2, 4, world, 0);
                }
                addBeforePosition(p, world, out + o);
                continue;
            } else if (p > pathLength) {
                if (previousCurve != -2) {
                    previousCurve = -2;
                    path.computeWorldVertices(target, verticesLength - 6, 4, world, 0);
                }
                addAfterPosition(p - pathLength, world, out + o);
                continue;
            }
            p = spanFraction(lengths.buffer(), curveCount, curve, p);
            if (static_cast<long>(curve) != previousCurve) {
                previousCurve = static_cast<long>(curve);
                // The closing curve is the last point and out-handle, then the first in-handle and
                // point; curve c otherwise spans floats c * 6 + 2 to c * 6 + 9.
                if (closed && curve == curveCount - 1) {
                    path.computeWorldVertices(target, verticesLength - 4, 4, world, 0);
                    path.computeWorldVertices(target, 0, 4, world, 4);
                } else {
                    path.computeWorldVertices(target, curve * 6 + 2, 8, world, 0);
                }
            }
            // The fraction is by stored length, not arc length; a zero space also gets a tangent,
            // which apply reads.
            addCurvePosition(p, world, out + o, tangents || (i > 0 && space < kEpsilon));
        }
        return out;
    }

    // Constant speed: measure the curves in world space.
    size_t worldLength;
    if (closed) {
        // Starts at the first point, moves the first in-handle to the end and repeats the first
        // point, so curve i is 8 floats from i * 6: 18 floats give 20.
        worldLength = verticesLength + 2;
        _world.setSize(worldLength, 0);
        path.computeWorldVertices(target, 2, verticesLength - 2, _world, 0);
        path.computeWorldVertices(target, 0, 2, _world, verticesLength - 2);
        _world[worldLength - 2] = _world[0];
        _world[worldLength - 1] = _world[1];
    } else {
        worldLength = verticesLength - 4;
        _world.setSize(worldLength, 0);
        path.computeWorldVertices(target, 2, worldLength, _world, 0);
    }
    float* world = _world.buffer();
    _curves.setSize(curveCount, 0);
    float pathLength = 0;
    for (size_t i = 0; i < curveCount; ++i) {
        pathLength += chordLengths(world + i * 6, kCurveSteps, nullptr);
        _curves[i] = pathLength;
    }
    if (!(pathLength > 0)) return nullptr;
    if (percentPosition) {
        position *= pathLength;
    } else {
        Vector<float>& lengths = path.getLengths();
        float stored = lengths.size() >= curveCount ? lengths[curveCount - 1] : 0;
        // A distance position scales by measured over stored length: stored 200, measured 400,
        // position 50 becomes 100.
        if (stored > 0) position *= pathLength / stored;
    }
    if (percentSpacing)
        for (size_t i = 1; i < spacesCount; ++i) spaces[i] *= pathLength;

    float segments[kSegments];
    float curveLength = 0;
    long previousCurve = -1;
    size_t curve = 0, segment = 0;
    for (size_t i = 0, o = 0; i < spacesCount; ++i, o += 3) {
        float space = spaces[i];
        position += space;
        float p = position;
        if (closed) {
            p = MathUtil::fmod(p, pathLength);
            if (p < 0) p += pathLength;
            curve = 0;
        } else if (p < 0) {
            addBeforePosition(p, world, out + o);
            continue;
        } else if (p > pathLength) {
            addAfterPosition(p - pathLength, world + worldLength - 4, out + o);
            continue;
        }
        p = spanFraction(_curves.buffer(), curveCount, curve, p);
        const float* points = world + curve * 6;
        if (static_cast<long>(curve) != previousCurve) {
            previousCurve = static_cast<long>(curve);
            curveLength = chordLengths(points, kSegments, segments);
            segment = 0;
        }
        // The fraction of the curve by its 4-chord length, placed along its
        // 10 chords so equal spaces cover near equal arc lengths.
        p *= curveLength;
        if (closed) segment = 0;
        float within = spanFraction(segments, kSegments, segment, p);
        // Segment plus fraction over kSegments gives t: segment 3 with fraction 0.4 gives 0.34.
        p = (static_cast<float>(segment) + within) / kSegments;
        addCurvePosition(p, points, out + o, tangents || (i > 0 && space < kEpsilon));
    }
    return out;
}

} // namespace spine
