#include "editor-support/middleware/MiddlewareManager.h"

#include <algorithm>

#include "editor-support/middleware/MeshBuffer.h"

namespace keel {
namespace middleware {

MiddlewareManager* MiddlewareManager::getInstance() {
    if (_instance == nullptr) {
        _instance = new MiddlewareManager();
    }
    return _instance;
}

void MiddlewareManager::destroyInstance() {
    MiddlewareManager* manager = _instance;
    _instance = nullptr;
    if (manager != nullptr && manager->isWalking()) {
        manager->_destroyAfterWalk = true;
        return;
    }
    delete manager;
}

uint8_t MiddlewareManager::generateModuleID() {
    ++_moduleCounter;
    if (_moduleCounter == 0) {
        _moduleCounter = 1;
    }
    return _moduleCounter;
}

MiddlewareManager::~MiddlewareManager() {
    for (auto& entry : _meshBuffers) {
        delete entry.second;
    }
    _meshBuffers.clear();
}

bool MiddlewareManager::isRemovalPending(const IMiddleware* object) const {
    return std::find(_removeList.begin(), _removeList.end(), object) != _removeList.end();
}

void MiddlewareManager::update(float dt) {
    if (isWalking()) {
        return;
    }
    _isUpdating = true;
    // Objects added during the walk wait for the next one.
    const size_t count = _updateList.size();
    // Destroyed during the walk, the manager forgets its objects: one freed
    // meanwhile unregisters from the new manager, not from this one.
    for (size_t i = 0; i < count && !_destroyAfterWalk; ++i) {
        IMiddleware* object = _updateList[i];
        if (!isRemovalPending(object)) {
            object->update(dt);
        }
    }
    _isUpdating = false;
    clearRemoveList();
    endWalk();
}

void MiddlewareManager::render(float dt) {
    if (isWalking()) {
        return;
    }
    for (auto& entry : _meshBuffers) {
        entry.second->reset();
    }
    _isRendering = true;
    uint32_t maxOrder = 0;
    bool needSort = false;
    const size_t count = _updateList.size();
    for (size_t i = 0; i < count && !_destroyAfterWalk; ++i) {
        IMiddleware* object = _updateList[i];
        if (isRemovalPending(object)) {
            continue;
        }
        object->render(dt);
        // An object that unregistered in its own render may be gone already,
        // and so may any object of a manager destroyed during the walk.
        if (isRemovalPending(object) || _destroyAfterWalk) {
            continue;
        }
        const uint32_t order = object->getRenderOrder();
        if (maxOrder > order) {
            needSort = true;
        }
        maxOrder = std::max(maxOrder, order);
    }
    _isRendering = false;
    for (auto& entry : _meshBuffers) {
        entry.second->uploadIB();
        entry.second->uploadVB();
    }
    clearRemoveList();
    if (needSort && !_destroyAfterWalk) {
        std::stable_sort(_updateList.begin(), _updateList.end(), [](const IMiddleware* a, const IMiddleware* b) {
            return a->getRenderOrder() < b->getRenderOrder();
        });
    }
    endWalk();
}

void MiddlewareManager::endWalk() {
    if (_destroyAfterWalk) {
        delete this;
    }
}

void MiddlewareManager::addTimer(IMiddleware* object) {
    if (object == nullptr) {
        return;
    }
    // Added again after a removal in the same walk: the removal is dropped,
    // or the object would silently stop being drawn.
    _removeList.erase(std::remove(_removeList.begin(), _removeList.end(), object), _removeList.end());
    if (std::find(_updateList.begin(), _updateList.end(), object) == _updateList.end()) {
        _updateList.push_back(object);
    }
}

void MiddlewareManager::removeTimer(IMiddleware* object) {
    if (_isUpdating || _isRendering) {
        _removeList.push_back(object);
        return;
    }
    auto it = std::find(_updateList.begin(), _updateList.end(), object);
    if (it != _updateList.end()) {
        _updateList.erase(it);
    }
}

void MiddlewareManager::clearRemoveList() {
    for (IMiddleware* object : _removeList) {
        auto it = std::find(_updateList.begin(), _updateList.end(), object);
        if (it != _updateList.end()) {
            _updateList.erase(it);
        }
    }
    _removeList.clear();
}

MeshBuffer* MiddlewareManager::getMeshBuffer(int vertexFormat) {
    auto it = _meshBuffers.find(vertexFormat);
    if (it != _meshBuffers.end()) {
        return it->second;
    }
    auto* buffer = new MeshBuffer(vertexFormat);
    _meshBuffers.emplace(vertexFormat, buffer);
    return buffer;
}

} // namespace middleware
} // namespace keel
