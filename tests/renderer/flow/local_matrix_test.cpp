// The local matrix a trs element composes to: the same bits as building the
// rotation and scaling it, whatever the signs, and the same when the scripts
// let the matrix overlap the trs element it is read from.

#include <gtest/gtest.h>

#include <cstring>

#include "math/Mat4.h"
#include "math/Quaternion.h"
#include "renderer/scene/NodeProxy.h"

namespace {

using keel::Mat4;
using keel::Quaternion;
using keel::renderer::NodeProxy;

struct TrsCase {
    float trs[10];
    bool is3D;
};

// rotation(quaternion) scaled, the translation set afterwards.
Mat4 composedByParts(const TrsCase& input) {
    const float* trs = input.trs;
    Mat4 out;
    Mat4::createRotation(Quaternion(trs[3], trs[4], trs[5], trs[6]), &out);
    out.scale(trs[7], trs[8], input.is3D ? trs[9] : 1);
    out.m[12] = trs[0];
    out.m[13] = trs[1];
    out.m[14] = input.is3D ? trs[2] : 0;
    return out;
}

const TrsCase kCases[] = {
    {{0, 0, 0, 0, 0, 0, 1, 1, 1, 1}, false},
    {{3.5f, -2, 7, 0, 0, 0.38268343f, 0.92387953f, 2, 0.5f, 4}, false},
    // Negative scales turn the zero row entries into negative zeros.
    {{1, 2, 3, 0.1f, -0.7f, 0.2f, 0.68f, -1, -3, -0.25f}, true},
    {{-4, 0.25f, -9, 0.5f, 0.5f, 0.5f, 0.5f, 1e-20f, 1e20f, 0}, true},
};

TEST(LocalMatrixTest, ComposesTheSameBitsAsRotationThenScale) {
    for (const TrsCase& input : kCases) {
        Mat4 composed;
        NodeProxy::composeLocalMatrix(input.trs, input.is3D, &composed);
        const Mat4 expected = composedByParts(input);
        EXPECT_EQ(0, std::memcmp(composed.m, expected.m, sizeof(expected.m))) << input.trs[0];
    }
}

TEST(LocalMatrixTest, MatrixOverlappingItsTrsElementGetsTheSameBits) {
    for (const TrsCase& input : kCases) {
        const Mat4 expected = composedByParts(input);
        // The matrix written over the trs element it reads, at two shifts.
        for (size_t shift : {0, 3}) {
            float memory[32] = {};
            std::memcpy(memory + shift, input.trs, sizeof(input.trs));
            NodeProxy::composeLocalMatrix(memory + shift, input.is3D, reinterpret_cast<Mat4*>(memory));
            EXPECT_EQ(0, std::memcmp(memory, expected.m, sizeof(expected.m))) << input.trs[0] << " " << shift;
        }
    }
}

} // namespace
