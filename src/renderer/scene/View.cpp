/*
 * Gives each view an increasing id starting at 0 and reads its forward direction and eye position
 * from the view matrix.
 */
#include "renderer/scene/View.h"

namespace keel {
namespace renderer {

View::View() : id(_nextId++) {}

void View::getForward(Vec3& out) const { out = Vec3(matView.m[2], matView.m[6], matView.m[10]); }

void View::getPosition(Vec3& out) const {
    const Mat4 inverse = matView.getInversed();
    inverse.getTranslation(&out);
}

} // namespace renderer
} // namespace keel
