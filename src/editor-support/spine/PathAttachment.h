#pragma once

#include "editor-support/spine/Color.h"
#include "editor-support/spine/VertexAttachment.h"

namespace spine {

// A chain of cubic Bezier curves: per point an in-handle, the point and an
// out-handle.
class PathAttachment : public VertexAttachment {
    SPINE_RTTI

public:
    explicit PathAttachment(const String& name);
    ~PathAttachment() override;

    // Cumulative length at the end of each curve.
    Vector<float>& getLengths() { return _lengths; }
    bool isClosed() const { return _closed; }
    void setClosed(bool v) { _closed = v; }
    bool isConstantSpeed() const { return _constantSpeed; }
    void setConstantSpeed(bool v) { _constantSpeed = v; }
    Color& getColor() { return _color; }
    Attachment* copy() override;

private:
    Vector<float> _lengths;
    bool _closed = false;
    bool _constantSpeed = true;
    Color _color;
};

} // namespace spine
