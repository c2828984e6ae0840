#pragma once

// Wraps the node's children in a stencil mask: its handle opens a mask
// level, draws the clearing shape and the mask shape (its own quad, or what
// its render sub-handle draws) into the stencil buffer and enables the mask;
// the children are drawn masked; its post-handle closes the level. A level
// this assembler opened is always closed after the node's children, whatever
// the node's flags say.

#include <cstddef>

#include "renderer/scene/assembler/SimpleSprite.h"

namespace keel {
namespace renderer {

class MaskAssembler : public SimpleSprite2D {
public:
    MaskAssembler();
    ~MaskAssembler() override;

    void handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;
    // Closes the level the last handle opened; nothing when none is open.
    void postHandle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;
    bool hasPendingPostHandle() const override { return _openLevels > 0; }

    void setMaskInverted(bool inverted) { _inverted = inverted; }
    bool getMaskInverted() const { return _inverted; }
    void setImageStencil(bool imageStencil) { _imageStencil = imageStencil; }
    bool getImageStencil() const { return _imageStencil; }
    // What draws the mask shape when it is not the image (retained). Another
    // mask assembler is refused (logged): its level would never close.
    void setRenderSubHandle(AssemblerBase* handle);
    // What clears the level first (retained).
    void setClearSubHandle(Assembler* handle);

private:
    bool _inverted = false;
    bool _imageStencil = false;
    AssemblerBase* _renderSubHandle = nullptr;
    Assembler* _clearSubHandle = nullptr;
    // Levels opened by handle and not closed yet.
    size_t _openLevels = 0;
};

} // namespace renderer
} // namespace keel
