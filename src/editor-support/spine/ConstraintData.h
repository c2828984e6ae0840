#pragma once

#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/SpineString.h"

#include <cstddef>

namespace spine {

// What every constraint's setup data has: a name, its place in the update
// order and whether a skin must activate it.
class ConstraintData : public SpineObject {
public:
    explicit ConstraintData(const String& name);
    ~ConstraintData() override;

    const String& getName() const { return _name; }
    size_t getOrder() const { return _order; }
    void setOrder(size_t v) { _order = v; }
    bool isSkinRequired() const { return _skinRequired; }
    void setSkinRequired(bool v) { _skinRequired = v; }

private:
    const String _name;
    size_t _order = 0;
    bool _skinRequired = false;
};

} // namespace spine
