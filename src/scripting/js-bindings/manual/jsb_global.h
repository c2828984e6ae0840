#pragma once

// The global script functions, the `jsb` object and the `__gl` object.

#include <memory>

namespace se {
class Object;
}

namespace keel {
class ThreadPool;
}

// The `jsb` namespace object and the `__gl` WebGL context object as the
// global-variable registration records them at every engine start (one
// reference each); null between a cleanup and the next start. The event
// dispatcher and the manual bindings reach the scripts' `jsb` through it.
extern se::Object* jsbObj;
extern se::Object* glObj;

// The first registration callback of every engine start: "require" and
// "requireModule", the `jsb` and `__gl` objects with their functions, the
// "__"-prefixed platform queries, "close" and `performance`.
bool jsb_register_global_variables(se::Object* global);

// Gives the class registered as `className` on the namespace object the
// script-side "extend" function of kl.Class, when both exist.
bool jsb_set_extend_property(const char* namespaceName, const char* className);

// The three threads that decode images for scripts; null between an engine
// cleanup and the next start.
std::shared_ptr<keel::ThreadPool> jsb_image_loading_pool();

// For tests. Makes the image-loading pool of the next engine starts, of
// `threadCount` threads; null for the usual one.
using ImageLoadingPoolFactory = std::unique_ptr<keel::ThreadPool> (*)(int threadCount);
void jsb_set_image_loading_pool_factory(ImageLoadingPoolFactory factory);
