#pragma once

#include "editor-support/spine/RTTI.h"
#include "editor-support/spine/SpineObject.h"

namespace spine {

// An entry of a skeleton's update order: a bone or a constraint.
class Updatable : public SpineObject {
    SPINE_RTTI_ROOT

public:
    Updatable();
    ~Updatable() override;

    virtual void update() = 0;
    virtual bool isActive() = 0;
    virtual void setActive(bool inValue) = 0;
};

} // namespace spine
