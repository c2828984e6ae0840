/*
 * Drives one frame. It rebuilds local matrices from the node memory pool, then world matrices and
 * cascaded opacity level by level, then walks the tree into the model batcher and hands the scene
 * to the forward renderer. Large passes are split by splitRange between two threads. The one-list
 * ParallelTask's task reads _parallelStage to pick the pass and does the first half (index 0). The
 * calling thread does the second half (index 1), takes over the first if no worker has begun it,
 * and waits. _level and _parallelStage stay fixed until waitAllTasks returns.
 */
#include "renderer/scene/RenderFlow.h"

#include <algorithm>

#include "editor-support/middleware/MiddlewareManager.h"
#include "renderer/core/ForwardRenderer.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GFXLog.h"
#include "renderer/scene/MemPool.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/ParallelTask.h"
#include "renderer/scene/Scene.h"

namespace keel {
namespace renderer {

RenderFlow::RenderFlow(DeviceGraphics* device, Scene* scene, ForwardRenderer* forward)
    : _device(device), _forward(forward) {
    if (_device != nullptr) {
        _device->retain();
    }
    if (_forward != nullptr) {
        _forward->retain();
    }
    if (scene != nullptr) {
        _scene = scene->getWeakLink();
    }
    // The flow built last becomes the instance; the destructor clears it only if it is still this
    // one.
    _instance = this;
    _batcher = new ModelBatcher(this);
    _parallelTask = new ParallelTask();
    // One list and one worker; the task always receives list index 0, the first half in
    // splitRange.
    _parallelTask->init(1);
    _parallelTask->pushTask(0, [this](int threadIndex) {
        if (_parallelStage == LEVEL) {
            calculateLevelWorldMatrix(threadIndex);
        } else if (_parallelStage == LOCAL_MAT) {
            calculateLocalMatrix(threadIndex);
        }
    });
    // Three levels exist from the start; insertNodeLevel adds deeper ones, up to
    // NodeProxy::kMaxDepth.
    _levels.resize(3);
    for (std::vector<LevelInfo>& level : _levels) {
        level.reserve(100);
    }
}

RenderFlow::~RenderFlow() {
    // Deleted first, so any running pass ends and the worker is joined before the lists and
    // batcher it reads go away.
    delete _parallelTask;
    _parallelTask = nullptr;
    // The nodes still listed forget this flow before anything can release them.
    for (const std::vector<LevelInfo>& level : _levels) {
        for (const LevelInfo& info : level) {
            if (info.node->_levelFlow == this) {
                info.node->_levelFlow = nullptr;
            }
        }
    }
    _levels.clear();
    delete _batcher;
    _batcher = nullptr;
    if (_forward != nullptr) {
        _forward->release();
    }
    if (_device != nullptr) {
        _device->release();
    }
    if (_instance == this) {
        _instance = nullptr;
    }
}

void RenderFlow::insertNodeLevel(size_t level, const LevelInfo& info) {
    if (info.node == nullptr || level >= NodeProxy::kMaxDepth) {
        return;
    }
    // Grows to fit the level: inserting at level 5 into three lists makes six, the new ones empty.
    if (_levels.size() <= level) {
        _levels.resize(level + 1);
    }
    _levels[level].push_back(info);
}

void RenderFlow::removeNodeLevel(size_t level, NodeProxy* node) {
    if (level >= _levels.size()) {
        return;
    }
    std::vector<LevelInfo>& list = _levels[level];
    // Only the first entry for the node is removed; a node inserted twice keeps one.
    auto it = std::find_if(list.begin(), list.end(), [node](const LevelInfo& info) { return info.node == node; });
    if (it != list.end()) {
        list.erase(it);
    }
}

void RenderFlow::splitRange(size_t n, int threadIndex, size_t* begin, size_t* end) {
    // Example: n = 7 gives half = 3, so index 0 covers [0, 3) and index 1 covers [3, 7); n = 1
    // gives [0, 0) and [0, 1), so the caller does the lone item. The min keeps begin within n for
    // indices above 1.
    const size_t half = n / 2;
    if (threadIndex < 0) {
        *begin = 0;
        *end = n;
    } else if (threadIndex == 0) {
        *begin = 0;
        *end = half;
    } else {
        *begin = std::min(n, half * static_cast<size_t>(threadIndex));
        *end = n;
    }
}

void RenderFlow::render(NodeProxy* root, float dt, Camera* camera) {
    if (root == nullptr) {
        return;
    }
    // A frame asked for from inside a frame (a middleware object calling
    // the scripts) would reset the batch the traversal is filling.
    if (_rendering) {
        gfxLog("W/renderer: render flow frame asked for inside a frame: skipped");
        return;
    }
    _rendering = true;
    // Held for the whole frame and released only after drawing, so a release elsewhere during the
    // frame cannot free it midway.
    root->retain();
    middleware::MiddlewareManager::getInstance()->update(dt);

    // Order matters: the local pass sets DIRTY_WORLD where it rebuilt a local matrix, and the
    // level passes read those flags and matrices.
    runLocalPass();
    runLevelPasses();

    // Read after the middleware update; if the scene has been deleted, the traversal gets null and
    // the forward renderer is skipped.
    Scene* scene = getScene();
    _batcher->startBatch();
    // Asked for again: the update may have ended the manager (a script
    // callback destroying it).
    middleware::MiddlewareManager::getInstance()->render(dt);
    NodeProxy::resetTraversalCounter();
    const NodeProxy::TraverseFunc traverse = root->getTraverseHandle();
    if (traverse) {
        traverse(root, _batcher, scene);
    }
    _batcher->terminateBatch();

    if (_forward != nullptr && scene != nullptr) {
        if (camera != nullptr) {
            _forward->renderCamera(camera, scene);
        } else {
            _forward->render(scene, dt);
        }
    }
    root->release();
    _rendering = false;
}

void RenderFlow::runLocalPass() {
    const NodeMemPool* pool = NodeMemPool::getInstance();
    if (pool == nullptr) {
        return;
    }
    // Split only when enabled, with more than kParallelUnits units and no overlapping blocks.
    if (_parallelEnabled && pool->getCommonList().size() > kParallelUnits && !pool->hasOverlappingBlocks()) {
        _parallelStage = LOCAL_MAT;
        _parallelTask->beginAllTasks();
        calculateLocalMatrix(1);
        // If the worker has not claimed list 0 yet, the caller runs the first half too, after its
        // own.
        _parallelTask->takeOverPendingTasks();
        _parallelTask->waitAllTasks();
        ++_parallelPasses;
    } else {
        _parallelStage = NONE;
        calculateLocalMatrix(-1);
    }
}

void RenderFlow::runLevelPasses() {
    // Blocks the scripts let overlap would have both threads write the same
    // bytes: such memory is computed on this thread alone.
    const NodeMemPool* pool = NodeMemPool::getInstance();
    // A missing pool counts as no overlap.
    const bool parallel = _parallelEnabled && (pool == nullptr || !pool->hasOverlappingBlocks());
    // _level is a member because the worker's task reads it to know which level to compute.
    for (_level = 0; _level < _levels.size(); ++_level) {
        // Example: a level of 499 nodes runs here alone; one of 500 is split 250 and 250.
        if (parallel && _levels[_level].size() >= kParallelLevelNodes) {
            _parallelStage = LEVEL;
            _parallelTask->beginAllTasks();
            calculateLevelWorldMatrix(1);
            // The worker's half too when it has not begun by now.
            _parallelTask->takeOverPendingTasks();
            _parallelTask->waitAllTasks();
            ++_parallelPasses;
        } else {
            _parallelStage = NONE;
            calculateLevelWorldMatrix(-1);
        }
    }
    // With NONE the worker's task computes nothing.
    _parallelStage = NONE;
}

void RenderFlow::calculateLocalMatrix(int threadIndex) {
    const NodeMemPool* pool = NodeMemPool::getInstance();
    if (pool == nullptr) {
        return;
    }
    const std::vector<UnitCommon*>& units = pool->getCommonList();
    size_t begin = 0;
    size_t end = 0;
    splitRange(units.size(), threadIndex, &begin, &end);
    for (size_t i = begin; i < end; ++i) {
        const UnitCommon* common = units[i];
        if (common == nullptr || !common->isLive()) {
            continue;
        }
        const size_t slots = common->getSlotCount();
        UnitNode* unit = slots != 0 ? pool->getUnit(common->unitID) : nullptr;
        if (unit == nullptr) {
            continue;
        }
        const size_t capacity = unit->getSlotCapacity();
        for (size_t s = 0; s < slots; ++s) {
            if (!common->isSlotInUse(s)) {
                continue;
            }
            // The common block may claim more slots than the unit holds; the loop stops at the
            // unit's capacity.
            if (s >= capacity) {
                // One line per binding; the unit is looked at by one thread.
                if (!unit->reported) {
                    unit->reported = true;
                    gfxLog("W/renderer: node unit %zu holds %zu slots, its sign block %zu: the rest are skipped",
                           unit->unitID, capacity, slots);
                }
                break;
            }
            auto* dirty = reinterpret_cast<uint32_t*>(unit->element(UnitNode::DIRTY, s));
            // Last frame's CHANGED bits are cleared for every used slot, dirty or not, before the
            // level passes set them afresh.
            const uint32_t flags = *dirty;
            *dirty = flags & ~(NodeProxy::CHANGED_WORLD | NodeProxy::CHANGED_OPACITY);
            if ((flags & NodeProxy::DIRTY_LOCAL) == 0) {
                continue;
            }
            // Reads the whole trs element before it writes: the blocks may overlap.
            NodeProxy::composeLocalMatrix(reinterpret_cast<const float*>(unit->element(UnitNode::TRS, s)),
                                          *unit->element(UnitNode::IS_3D, s) != 0,
                                          reinterpret_cast<Mat4*>(unit->element(UnitNode::LOCAL_MAT, s)));
            *dirty = (*dirty & ~NodeProxy::DIRTY_LOCAL) | NodeProxy::DIRTY_WORLD;
        }
    }
}

void RenderFlow::worldMatrixOf(NodeProxy* node) {
    if (!node->isValid()) {
        return;
    }
    uint32_t* dirty = node->_dirty;
    const uint32_t flags = *dirty;
    const NodeProxy* parent = node->_parent;
    if (parent != nullptr) {
        if (!parent->isValid()) {
            return;
        }
        // A tree changed natively (addChild without updateLevel) may list a
        // node in its parent's level: shared with the worker, the other
        // thread could be writing the parent now. It waits for its level.
        if (_parallelStage == LEVEL && parent->_level == node->_level) {
            return;
        }
        // A parent in an earlier level was handled in an earlier iteration, so its CHANGED_WORLD
        // bit is final for this frame.
        if ((flags & NodeProxy::DIRTY_WORLD) != 0 || (*parent->_dirty & NodeProxy::CHANGED_WORLD) != 0) {
            Mat4 world;
            Mat4::multiply(*parent->_worldMatrix, *node->_localMatrix, &world);
            *node->_worldMatrix = world;
            *dirty = (*dirty & ~NodeProxy::DIRTY_WORLD) | NodeProxy::CHANGED_WORLD;
        }
        if ((*parent->_dirty & NodeProxy::CHANGED_OPACITY) != 0 || (flags & NodeProxy::DIRTY_OPACITY) != 0) {
            // Example: parent real opacity 200 and own opacity 128 give 200 * 128 / 255 = 100.39,
            // truncated to 100.
            node->_realOpacity =
                static_cast<uint8_t>(static_cast<float>(parent->_realOpacity * *node->_opacity) / 255.0f);
            *dirty = (*dirty & ~NodeProxy::DIRTY_OPACITY) | NodeProxy::CHANGED_OPACITY;
        }
        return;
    }
    // A node without a parent takes its local matrix and its own opacity as they are.
    if ((flags & NodeProxy::DIRTY_WORLD) != 0) {
        *node->_worldMatrix = *node->_localMatrix;
        *dirty = (*dirty & ~NodeProxy::DIRTY_WORLD) | NodeProxy::CHANGED_WORLD;
    }
    if ((flags & NodeProxy::DIRTY_OPACITY) != 0) {
        node->_realOpacity = *node->_opacity;
        *dirty = (*dirty & ~NodeProxy::DIRTY_OPACITY) | NodeProxy::CHANGED_OPACITY;
    }
}

void RenderFlow::calculateLevelWorldMatrix(int threadIndex) {
    // After the loop, _level equals the level count, so a call then does nothing.
    if (_level >= _levels.size()) {
        return;
    }
    const std::vector<LevelInfo>& list = _levels[_level];
    size_t begin = 0;
    size_t end = 0;
    splitRange(list.size(), threadIndex, &begin, &end);
    for (size_t i = begin; i < end; ++i) {
        worldMatrixOf(list[i].node);
    }
}

} // namespace renderer
} // namespace keel
