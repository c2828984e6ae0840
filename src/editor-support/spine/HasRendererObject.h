#pragma once

namespace spine {

typedef void (*DisposeRendererObject)(void* rendererObject);

// An embedder's object riding on a runtime object (a texture on an atlas
// page, prepared vertices on an attachment, a listener record on a track
// entry), disposed with it when a dispose function was given.
class HasRendererObject {
public:
    HasRendererObject() : _rendererObject(nullptr), _dispose(nullptr) {}
    virtual ~HasRendererObject() { disposeRendererObject(); }

    void* getRendererObject() const { return _rendererObject; }
    // Whether an object is set with this dispose function: how an embedder
    // tells its own objects from others riding in the same slot.
    bool hasRendererObjectDisposedBy(DisposeRendererObject dispose) const {
        return _rendererObject && _dispose == dispose;
    }

    // A previous, different object that came with a dispose function is
    // disposed first.
    void setRendererObject(void* rendererObject, DisposeRendererObject dispose = nullptr) {
        if (_rendererObject != rendererObject) disposeRendererObject();
        _rendererObject = rendererObject;
        _dispose = dispose;
    }

protected:
    void disposeRendererObject() {
        if (_dispose && _rendererObject) _dispose(_rendererObject);
        _rendererObject = nullptr;
        _dispose = nullptr;
    }

private:
    HasRendererObject(const HasRendererObject&) = delete;
    HasRendererObject& operator=(const HasRendererObject&) = delete;

    void* _rendererObject;
    DisposeRendererObject _dispose;
};

} // namespace spine
