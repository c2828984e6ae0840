/*
 * Builds the renderer benchmarks' fixtures: a GL view made current, a one-pass effect, and an
 * orthographic camera. The objects are reference counted. Each helper drops its construction
 * reference once a vector or owner holds the part, so only the returned object's first reference
 * is left to the caller.
 */
#include "HeadlessRenderer.h"

#include "base/RefVector.h"
#include "renderer/core/Technique.h"
#include "renderer/gfx/GLStateCache.h"
#include "renderer/scene/NodeProxy.h"

namespace keelbench {

using namespace keel::renderer;

std::unique_ptr<KLEAGLView> openHeadlessView(int size) {
    std::unique_ptr<KLEAGLView> view(KLEAGLView::viewWithFrame(size, size, KLEAGLView::ColorFormat::RGBA8,
                                                               GL_DEPTH24_STENCIL8, false, nullptr, false, 0, 1));
    if (view == nullptr) {
        // A null view is handed back before any GL call is made.
        return view;
    }
    view->layoutSubviews();
    glBindFramebuffer(GL_FRAMEBUFFER, view->getDefaultFramebuffer());
    // Reset after the bind, so the cache starts again from this context's state.
    keel::glcache::reset();
    return view;
}

Effect* onePassEffect(const std::string& program, const std::string& stage, const Pass::PropertyMap& properties) {
    auto* pass = new Pass(program, properties, {});
    pass->setStage(stage);
    keel::RefVector<Pass> passes;
    passes.pushBack(pass);
    // The vector now holds the pass; this drops the reference from new.
    pass->release();
    keel::RefVector<Technique> techniques;
    auto* technique = new Technique("", passes);
    techniques.pushBack(technique);
    technique->release();
    auto* effect = new Effect();
    effect->init(techniques);
    return effect;
}

Camera* orthographicCamera() {
    auto* node = new NodeProxy();
    node->setPosition(keel::Vec3(0, 0, 10));
    auto* camera = new Camera();
    camera->setNode(node);
    // From here the camera's hold is the only one keeping the node alive.
    node->release();
    camera->setType(Camera::ORTHOGRAPHIC);
    camera->setOrthoHeight(1);
    camera->setStages({"opaque"});
    return camera;
}

} // namespace keelbench
