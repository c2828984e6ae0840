/*
 * Holds reader steps both formats share: linking meshes to parents found in the skins, building a
 * draw order from slot offsets, and checking the version text. resolveAll charges each link's
 * shared geometry to the ReadBudget before wiring up the mesh. buildDrawOrder places moved slots
 * first and fills the free positions with the rest.
 */
#include "editor-support/spine/LinkedMesh.h"

#include "editor-support/spine/AttachmentLoader.h"
#include "editor-support/spine/MeshAttachment.h"
#include "editor-support/spine/SkeletonData.h"
#include "editor-support/spine/Skin.h"

namespace spine {

LinkedMesh::LinkedMesh(MeshAttachment* mesh, const String& skin, size_t slotIndex, const String& parent,
                       bool inheritDeform)
    : _mesh(mesh), _skin(skin), _slotIndex(slotIndex), _parent(parent), _inheritDeform(inheritDeform) {}

LinkedMesh::LinkedMesh(const LinkedMesh& other)
    : SpineObject(),
      _mesh(other._mesh),
      _skin(other._skin),
      _slotIndex(other._slotIndex),
      _parent(other._parent),
      _inheritDeform(other._inheritDeform) {}

LinkedMesh::~LinkedMesh() = default;

bool LinkedMesh::resolveAll(Vector<LinkedMesh>& meshes, SkeletonData& data, AttachmentLoader& loader,
                            ReadBudget& budget, String& error) {
    // Meshes are resolved in input order, and the first failure returns at once, leaving earlier
    // meshes linked.
    for (LinkedMesh& linked : meshes) {
        // An empty skin name means the default skin.
        Skin* skin = linked._skin.isEmpty() ? data.getDefaultSkin() : data.findSkin(linked._skin);
        if (!skin) {
            error = "Skin not found: ";
            error.append(linked._skin);
            return false;
        }
        Attachment* parent = skin->getAttachment(linked._slotIndex, linked._parent);
        // The parent must be a mesh and must not be the linked mesh itself.
        if (!parent || !parent->getRTTI().instanceOf(MeshAttachment::rtti) || parent == linked._mesh) {
            error = "Parent mesh not found: ";
            error.append(linked._parent);
            return false;
        }
        MeshAttachment* parentMesh = static_cast<MeshAttachment*>(parent);
        // Shared geometry is charged in bytes. A parent with 8 vertex floats, 8 UVs, no bones, 6
        // triangle indexes and no edges costs (8 + 16) × 4 + 12 = 108 with 4-byte floats.
        size_t shared = (parentMesh->getVertices().size() + parentMesh->getRegionUVs().size() * 2) * sizeof(float) +
                        parentMesh->getBones().size() * sizeof(size_t) +
                        (parentMesh->getTriangles().size() + parentMesh->getEdges().size()) * sizeof(unsigned short);
        if (!budget.take(shared)) {
            error = "Skeleton data too large";
            return false;
        }
        // Without inherited deform the mesh is its own deform attachment.
        linked._mesh->setDeformAttachment(linked._inheritDeform ? parentMesh : linked._mesh);
        linked._mesh->setParentMesh(parentMesh);
        linked._mesh->updateUVs();
        loader.configureAttachment(linked._mesh);
    }
    return true;
}

// Slot indexes must strictly ascend and stay in range, and each offset must land on a free
// position; pairs beyond the shorter vector are ignored. Example: with 4 slots and slot 1 moved by
// +2, slot 1 goes to position 3, and 0, 2 and 3 fill the free positions from the end down, giving
// 0, 2, 3, 1. On false, order is left partly filled.
bool buildDrawOrder(size_t slotCount, const Vector<int>& slotIndexes, const Vector<int>& offsets, Vector<int>& order) {
    order.clear();
    order.setSize(slotCount, -1);
    Vector<int> unchanged;
    size_t original = 0;
    for (size_t i = 0; i < slotIndexes.size() && i < offsets.size(); ++i) {
        int slotIndex = slotIndexes[i];
        if (slotIndex < 0 || static_cast<size_t>(slotIndex) < original || static_cast<size_t>(slotIndex) >= slotCount)
            return false;
        while (original != static_cast<size_t>(slotIndex)) unchanged.add(static_cast<int>(original++));
        long target = static_cast<long>(original) + offsets[i];
        if (target < 0 || static_cast<size_t>(target) >= slotCount || order[static_cast<size_t>(target)] != -1)
            return false;
        order[static_cast<size_t>(target)] = static_cast<int>(original++);
    }
    while (original < slotCount) unchanged.add(static_cast<int>(original++));
    size_t remaining = unchanged.size();
    for (size_t i = slotCount; i > 0; --i) {
        if (order[i - 1] != -1) continue;
        if (remaining == 0) return false;
        order[i - 1] = unchanged[--remaining];
    }
    return true;
}

// Only a "3.8." prefix passes, so "3.8" and "3.80" fail.
bool isSupportedVersion(const String& version) { return version.startsWith(String("3.8.")); }

} // namespace spine
