#include "renderer/scene/NodeProxy.h"

#include <algorithm>

namespace keel {
namespace renderer {

NodeProxy::NodeProxy() : _dirty(&_own.dirty), _trs(_own.trs), _worldMatrix(&_own.worldMatrix) {}

NodeProxy::~NodeProxy() {
    for (NodeProxy* child : _children) {
        child->_parent = nullptr;
        child->release();
    }
    _children.clear();
}

bool NodeProxy::isSelfOrAncestor(const NodeProxy* node) const {
    for (const NodeProxy* n = this; n != nullptr; n = n->_parent) {
        if (n == node) {
            return true;
        }
    }
    return false;
}

bool NodeProxy::addChild(NodeProxy* child) {
    if (child == nullptr || child->_parent != nullptr || isSelfOrAncestor(child)) {
        return false;
    }
    if (_children.empty()) {
        _children.reserve(4);
    }
    _children.push_back(child);
    child->retain();
    child->_parent = this;
    return true;
}

void NodeProxy::removeChild(NodeProxy* child) {
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it == _children.end()) {
        return;
    }
    _children.erase(it);
    child->_parent = nullptr;
    child->release();
}

void NodeProxy::setPosition(const Vec3& position) {
    _trs[0] = position.x;
    _trs[1] = position.y;
    _trs[2] = position.z;
}

void NodeProxy::setRotation(const Quaternion& rotation) {
    _trs[3] = rotation.x;
    _trs[4] = rotation.y;
    _trs[5] = rotation.z;
    _trs[6] = rotation.w;
}

void NodeProxy::setScale(const Vec3& scale) {
    _trs[7] = scale.x;
    _trs[8] = scale.y;
    _trs[9] = scale.z;
}

void NodeProxy::getPosition(Vec3& out) const { out = Vec3(_trs[0], _trs[1], _trs[2]); }

void NodeProxy::getRotation(Quaternion& out) const { out = Quaternion(_trs[3], _trs[4], _trs[5], _trs[6]); }

void NodeProxy::getScale(Vec3& out) const { out = Vec3(_trs[7], _trs[8], _trs[9]); }

void NodeProxy::getWorldPosition(Vec3& out) const {
    getPosition(out);
    for (const NodeProxy* ancestor = _parent; ancestor != nullptr; ancestor = ancestor->_parent) {
        Vec3 scale;
        Quaternion rotation;
        Vec3 position;
        ancestor->getScale(scale);
        ancestor->getRotation(rotation);
        ancestor->getPosition(position);
        out.multiply(scale);
        out.transformQuat(rotation);
        out = position + out;
    }
}

void NodeProxy::getWorldRotation(Quaternion& out) const {
    getRotation(out);
    for (const NodeProxy* ancestor = _parent; ancestor != nullptr; ancestor = ancestor->_parent) {
        Quaternion rotation;
        ancestor->getRotation(rotation);
        Quaternion::multiply(rotation, out, &out);
    }
}

void NodeProxy::getWorldRT(Mat4& out) const {
    Vec3 position;
    Quaternion rotation;
    getWorldPosition(position);
    getWorldRotation(rotation);
    Mat4::createTranslation(position, &out);
    out.rotate(rotation);
}

void NodeProxy::setWorldMatrix(const Mat4& matrix) {
    *_worldMatrix = matrix;
    *_dirty = (*_dirty & ~DIRTY_WORLD) | CHANGED_WORLD;
}

} // namespace renderer
} // namespace keel
