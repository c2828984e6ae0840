#pragma once

namespace keel {

struct Vec3;

// A rotation; default the identity rotation.
struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}

    // Hamilton product dst = q1 q2 (q2's rotation applied first); dst may be q1 or q2.
    static void multiply(const Quaternion& q1, const Quaternion& q2, Quaternion* dst);

    // Euler angles in degrees: out->x about x, out->y about y, out->z about z.
    // Near the poles (|z angle| at 90 degrees) x is 0 and y carries the whole turn.
    void toEuler(Vec3* out) const;

    constexpr bool operator==(const Quaternion& q) const {
        return x == q.x && y == q.y && z == q.z && w == q.w;
    }
    constexpr bool operator!=(const Quaternion& q) const { return !(*this == q); }
};

} // namespace keel
