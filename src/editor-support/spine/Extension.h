#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace spine {

class String;

// Every allocation, free and file read of the runtime goes through the one
// process-wide extension, so an embedder sees each object's address before
// its memory goes (script wrappers unbind on it).
class SpineExtension {
public:
    template <typename T>
    static T* alloc(size_t num, const char* file, int line) {
        size_t bytes = 0;
        if (!byteCount(num, sizeof(T), bytes)) return nullptr;
        return static_cast<T*>(getInstance()->_alloc(bytes, file, line));
    }

    template <typename T>
    static T* calloc(size_t num, const char* file, int line) {
        size_t bytes = 0;
        if (!byteCount(num, sizeof(T), bytes)) return nullptr;
        return static_cast<T*>(getInstance()->_calloc(bytes, file, line));
    }

    template <typename T>
    static T* realloc(T* ptr, size_t num, const char* file, int line) {
        size_t bytes = 0;
        if (!byteCount(num, sizeof(T), bytes)) return nullptr;
        return static_cast<T*>(getInstance()->_realloc(ptr, bytes, file, line));
    }

    template <typename T>
    static void free(T* ptr, const char* file, int line) {
        getInstance()->_free((void*)ptr, file, line);
    }

    // The file's bytes in a block the caller frees through free(); null with
    // length 0 when it cannot be read.
    static char* readFile(const String& path, int* length);

    // The extension in use: the one given to setInstance, else the one the
    // factory getDefaultExtension() makes on first use.
    static SpineExtension* getInstance();
    // Replaces the extension (not owned). Call before the runtime allocates.
    static void setInstance(SpineExtension* extension);

    virtual ~SpineExtension();

    virtual void* _alloc(size_t size, const char* file, int line) = 0;
    virtual void* _calloc(size_t size, const char* file, int line) = 0;
    virtual void* _realloc(void* ptr, size_t size, const char* file, int line) = 0;
    virtual void _free(void* mem, const char* file, int line) = 0;
    virtual char* _readFile(const String& path, int* length) = 0;

protected:
    SpineExtension();

private:
    static bool byteCount(size_t num, size_t size, size_t& bytes) {
        if (size != 0 && num > SIZE_MAX / size) return false;
        bytes = num * size;
        return true;
    }
};

// The C library's allocator and plain file reads.
class DefaultSpineExtension : public SpineExtension {
public:
    DefaultSpineExtension();
    ~DefaultSpineExtension() override;

    void* _alloc(size_t size, const char* file, int line) override;
    void* _calloc(size_t size, const char* file, int line) override;
    void* _realloc(void* ptr, size_t size, const char* file, int line) override;
    void _free(void* mem, const char* file, int line) override;
    char* _readFile(const String& path, int* length) override;
};

// Factory the runtime calls once for its extension. The library's own
// definition is weak and returns a DefaultSpineExtension; an embedder may
// define it, or call SpineExtension::setInstance before any allocation.
SpineExtension* getDefaultExtension();

} // namespace spine
