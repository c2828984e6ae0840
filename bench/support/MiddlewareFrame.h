#pragma once

// What the skeleton benchmarks set up around their skeletons: nodes that
// draw through a custom assembler, the middleware frame they time, and the
// time per skeleton.

#include <benchmark/benchmark.h>

#include "editor-support/middleware/MiddlewareManager.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/CustomAssembler.h"

namespace keelbench {

// A node holding a custom assembler; the caller owns the reference.
inline keel::renderer::NodeProxy* newAssembledNode() {
    auto* node = new keel::renderer::NodeProxy();
    auto* assembler = new keel::renderer::CustomAssembler();
    node->setAssembler(assembler);
    assembler->release();
    return node;
}

// One whole middleware frame: every skeleton's update, then its render.
inline void middlewareFrame(float step) {
    keel::middleware::MiddlewareManager* manager = keel::middleware::MiddlewareManager::getInstance();
    manager->update(step);
    manager->render(step);
}

// The counter "per_skeleton": an iteration's time over `skeletons`.
inline void reportPerSkeleton(benchmark::State& state, int skeletons) {
    state.counters["per_skeleton"] =
        benchmark::Counter(skeletons, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace keelbench
