/*
 * Times three keel math operations under Google Benchmark: multiplying two 4x4 matrices, inverting
 * one, and transforming a 3D point by one. Each benchmark builds its inputs once, outside the
 * timed loop. DoNotOptimize on inputs and outputs stops the compiler from hoisting or dropping the
 * measured work.
 */
#include <benchmark/benchmark.h>
#include <cmath>

#include "math/Mat4.h"

namespace {

keel::Mat4 transformMatrix(float angleDegrees, float offset) {
    // Half the angle in radians, as the quaternion needs it; 30 degrees gives about 0.2618. The
    // axis (0, 0.6, 0.8) has length 1, so the rotation is a unit quaternion.
    const float half = angleDegrees * 3.14159265f / 360.0f;
    keel::Mat4 m;
    keel::Mat4::createTranslation(keel::Vec3(offset, -2 * offset, 3), &m);
    m.rotate(keel::Quaternion(0.0f, std::sin(half) * 0.6f, std::sin(half) * 0.8f, std::cos(half)));
    m.scale(1.5f, 0.75f, 2.0f);
    return m;
}

void BM_Mat4Multiply(benchmark::State& state) {
    keel::Mat4 a = transformMatrix(30, 1);
    keel::Mat4 b = transformMatrix(-70, 4);
    keel::Mat4 dst;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        keel::Mat4::multiply(a, b, &dst);
        benchmark::DoNotOptimize(dst);
    }
}
BENCHMARK(BM_Mat4Multiply);

void BM_Mat4Inverse(benchmark::State& state) {
    const keel::Mat4 source = transformMatrix(30, 1);
    for (auto _ : state) {
        // Copied afresh each iteration so every pass inverts the same matrix rather than the
        // previous result.
        keel::Mat4 m = source;
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(m.inverse());
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_Mat4Inverse);

void BM_Vec3TransformMat4(benchmark::State& state) {
    keel::Mat4 m = transformMatrix(30, 1);
    keel::Vec3 v(1, 2, 3);
    keel::Vec3 dst;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(v);
        keel::Vec3::transformMat4(v, m, &dst);
        benchmark::DoNotOptimize(dst);
    }
}
BENCHMARK(BM_Vec3TransformMat4);

} // namespace
