#pragma once

// What both skeleton readers share: linked meshes resolved after the skins,
// a budget against amplifying input, draw-order offsets, the version check.

#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/SpineString.h"
#include "editor-support/spine/Vector.h"

#include <cstddef>
#include <cstdint>

namespace spine {

class AttachmentLoader;
class MeshAttachment;
class SkeletonData;

// What a reader may build beyond what its input spells out: strings copied
// from references, default values repeated per key, geometry shared by
// linked meshes. Keeps small hostile files from asking for huge memory.
class ReadBudget {
public:
    // 64 bytes per input byte plus 64 MiB: far above real skeletons.
    explicit ReadBudget(size_t inputLength)
        : _remaining(inputLength > (SIZE_MAX >> 7) ? SIZE_MAX : inputLength * 64 + (size_t(64) << 20)) {}

    bool take(size_t bytes) {
        if (bytes > _remaining) {
            _remaining = 0;
            return false;
        }
        _remaining -= bytes;
        return true;
    }

private:
    size_t _remaining;
};

// A linked mesh read before its parent could be looked up.
class LinkedMesh : public SpineObject {
public:
    LinkedMesh(MeshAttachment* mesh, const String& skin, size_t slotIndex, const String& parent, bool inheritDeform);
    LinkedMesh(const LinkedMesh& other);
    ~LinkedMesh() override;

    // Links every mesh to its parent (in the named skin, else the default
    // skin) and configures it; false with the reason in error when a skin
    // or parent mesh is missing.
    static bool resolveAll(Vector<LinkedMesh>& meshes, SkeletonData& data, AttachmentLoader& loader, ReadBudget& budget,
                           String& error);

    MeshAttachment* _mesh;
    String _skin;
    size_t _slotIndex;
    String _parent;
    bool _inheritDeform;
};

// Draw order from (slot index, offset) pairs in ascending slot order;
// false when they do not describe a reordering of slotCount slots.
bool buildDrawOrder(size_t slotCount, const Vector<int>& slotIndexes, const Vector<int>& offsets, Vector<int>& order);

// True for a "3.8.x" version text.
bool isSupportedVersion(const String& version);

} // namespace spine
