/*
 * Gives each class one static RTTI object, identified by its address, which points to its base
 * class's RTTI. The macros declare and define that object and getRTTI for root and derived
 * classes.
 */
#pragma once

namespace spine {

// Run-time class identity, independent of the C++ RTTI: each class has one
// static RTTI naming it and its base.
class RTTI {
public:
    // For a root class: no base, so instanceOf matches only itself.
    explicit RTTI(const char* className);
    RTTI(const char* className, const RTTI& baseRTTI);

    const char* getClassName() const { return _className; }
    // Identity is the object's address, not the name.
    bool isExactly(const RTTI& rtti) const { return this == &rtti; }
    bool instanceOf(const RTTI& rtti) const;

private:
    // Copying is forbidden because a copy would have another address and match nothing.
    RTTI(const RTTI&) = delete;
    RTTI& operator=(const RTTI&) = delete;

    // The pointer is kept as given, not copied; the macros pass a string literal, which lives for
    // the whole program.
    const char* _className;
    const RTTI* _base;
};

} // namespace spine

// A root class declares a virtual getRTTI; classes below it override it.
#define SPINE_RTTI_ROOT                                                                                     \
public:                                                                                                     \
    static const spine::RTTI rtti;                                                                          \
    virtual const spine::RTTI& getRTTI() const;

// Opens with public:, so members declared after it stay public until another access specifier.
#define SPINE_RTTI                                                                                          \
public:                                                                                                     \
    static const spine::RTTI rtti;                                                                          \
    const spine::RTTI& getRTTI() const override;

#define SPINE_RTTI_IMPL_ROOT(name)                                                                          \
    const spine::RTTI name::rtti(#name);                                                                    \
    const spine::RTTI& name::getRTTI() const { return rtti; }

// Refers to base::rtti, so the base class must itself use one of these macros.
#define SPINE_RTTI_IMPL(name, base)                                                                         \
    const spine::RTTI name::rtti(#name, base::rtti);                                                        \
    const spine::RTTI& name::getRTTI() const { return rtti; }
