/*
 * A vertex attachment with its own color, which starts as transparent black (0, 0, 0, 0) and is
 * carried over when the attachment is copied.
 */
#pragma once

#include "editor-support/spine/Color.h"
#include "editor-support/spine/VertexAttachment.h"

namespace spine {

// A polygon for hit tests.
class BoundingBoxAttachment : public VertexAttachment {
    SPINE_RTTI

public:
    explicit BoundingBoxAttachment(const String& name);
    ~BoundingBoxAttachment() override;

    Color& getColor() { return _color; }
    Attachment* copy() override;

private:
    Color _color;
};

} // namespace spine
