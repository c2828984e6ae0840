#pragma once

#include <string>
#include <vector>

namespace keel {

class Ref;

// Holds references that their owners gave up; clearing releases each once,
// oldest first. The pool does not retain what it holds.
class AutoreleasePool {
public:
    // Pushes itself on the pool manager's stack.
    explicit AutoreleasePool(const std::string& name);
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    void addObject(Ref* object);
    void clear();

    const std::string& getName() const { return _name; }
    size_t getObjectCount() const { return _managedObjects.size(); }

private:
    std::vector<Ref*> _managedObjects;
    std::string _name;
};

} // namespace keel
