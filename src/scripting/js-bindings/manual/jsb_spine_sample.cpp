/*
 * Gives scripts a spine.playSkeletonAnimation function that builds a skeleton animation from a
 * skeleton file and an atlas, attaches it to a node proxy with an effect, and loops one animation
 * on track 0. Each animation that loads is kept in a process-wide list. A before-cleanup hook of
 * the script engine destroys and releases every listed animation, so each one lives until the
 * engine's cleanup.
 */
#include "scripting/js-bindings/manual/jsb_spine_sample.h"

#include <string>
#include <vector>

#include "editor-support/spine-support/SkeletonAnimation.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/scene/NodeProxy.h"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_namespace.h"

namespace {

using keel::renderer::EffectVariant;
using keel::renderer::NodeProxy;

// The animations the scripts started, until the engine's cleanup.
std::vector<spine::SkeletonAnimation*>& startedAnimations() {
    static std::vector<spine::SkeletonAnimation*> animations;
    return animations;
}

void destroyStartedAnimations() {
    std::vector<spine::SkeletonAnimation*> animations;
    // Swapping the list out first leaves it empty before any animation is destroyed, so the next
    // engine run starts with no entries.
    animations.swap(startedAnimations());
    for (spine::SkeletonAnimation* animation : animations) {
        animation->destroy();
        animation->release();
    }
}

// For example, "hero.skel" matches ".skel", and a text shorter than the suffix never matches.
bool endsWith(const std::string& text, const char* suffix) {
    const std::string tail(suffix);
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool playSkeletonAnimation(jsb::Required<NodeProxy> node, jsb::Required<EffectVariant> effect,
                           std::string skeletonFile, std::string atlasFile, std::string animationName, float scale) {
    auto* animation = new spine::SkeletonAnimation();
    if (endsWith(skeletonFile, ".skel") || endsWith(skeletonFile, ".bin")) {
        animation->initWithBinaryFile(skeletonFile, atlasFile, scale);
    } else {
        animation->initWithJsonFile(skeletonFile, atlasFile, scale);
    }
    // A null skeleton is how a failed load shows; the half-built animation is torn down and the
    // script gets false.
    if (animation->getSkeleton() == nullptr) {
        animation->destroy();
        animation->release();
        return false;
    }
    animation->bindNodeProxy(node.ptr);
    animation->setEffect(effect.ptr);
    animation->setAnimation(0, animationName, true);
    startedAnimations().push_back(animation);
    return true;
}

SE_BIND_STATIC(js_spine_playSkeletonAnimation, playSkeletonAnimation)

} // namespace

bool register_spine_sample_bindings(se::Object* global) {
    const se::Value nsValue = jsb_namespace_object(global, "spine");
    nsValue.toObject()->defineFunction("playSkeletonAnimation", _SE(js_spine_playSkeletonAnimation));
    se::ScriptEngine::getInstance()->addBeforeCleanupHook(destroyStartedAnimations);
    return true;
}
