#pragma once

namespace keel {

class Mat4;
struct Quaternion;

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}

    constexpr float dot(const Vec3& v) const { return x * v.x + y * v.y + z * v.z; }
    static constexpr float dot(const Vec3& a, const Vec3& b) { return a.dot(b); }

    // Component-wise product, in place.
    void multiply(const Vec3& v) {
        x *= v.x;
        y *= v.y;
        z *= v.z;
    }

    // dst = a - b.
    static void subtract(const Vec3& a, const Vec3& b, Vec3* dst);

    // Scales to unit length; a vector too short to have a direction stays as it is.
    void normalize();

    // Transforms the point v (w = 1) and divides by the resulting w, unless w is 0.
    static void transformMat4(const Vec3& v, const Mat4& m, Vec3* dst);

    // Rotates this vector in place by q (a unit quaternion).
    void transformQuat(const Quaternion& q);

    constexpr Vec3 operator+(const Vec3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    constexpr Vec3 operator-(const Vec3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr bool operator==(const Vec3& v) const { return x == v.x && y == v.y && z == v.z; }
    constexpr bool operator!=(const Vec3& v) const { return !(*this == v); }
};

constexpr Vec3 operator*(float s, const Vec3& v) { return v * s; }

} // namespace keel
