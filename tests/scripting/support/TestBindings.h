#pragma once

// Small native classes bound for the script engine's tests and benchmarks:
// a reference-counted one, a plain one, and a subclass.

#include <string>

#include "base/Ref.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace keeltest {

// Reference counted; counts how many exist.
class Counter : public keel::Ref {
public:
    explicit Counter(int value = 0) : _value(value) { ++alive; }
    ~Counter() override { --alive; }

    int getValue() const { return _value; }
    void setValue(int value) { _value = value; }
    double add(double a, double b) const { return a + b + _value; }
    std::string describe(const std::string& prefix) const { return prefix + std::to_string(_value); }
    Counter* self() { return this; }
    // Returns its argument, so tests can pass typed pointers around.
    Counter* echo(Counter* other) { return other; }
    // Bound with its second argument optional.
    std::string join(const std::string& a, const std::string& b) const { return a + "|" + b; }
    // Bound as one script function over both forms.
    std::string kind(int) const { return "number"; }
    std::string kind(Counter*) const { return "counter"; }

    static Counter* makeAutoreleased(int value);

    static int alive;

private:
    int _value;
};

class SubCounter : public Counter {
public:
    explicit SubCounter(int value = 0) : Counter(value) {}
    int twice() const { return getValue() * 2; }
};

// Not reference counted: deleted by the script side only when a script
// constructor made it.
struct Plain {
    Plain() { ++alive; }
    ~Plain() { --alive; }
    int x = 0;
    static int alive;
    // One instance owned by native code, handed to scripts by "borrowed"
    // (and by "borrowedWasNew", which counts the script objects it makes).
    static Plain* shared();
    static int borrowsMadeNew;
};

extern se::Class* counterClass;
extern se::Class* subCounterClass;
extern se::Class* plainClass;

// Registers "Counter", "SubCounter" and "Plain" on a "test" namespace object,
// with the functions "readThenCall" and "callEach".
bool register_test_bindings(se::Object* global);

} // namespace keeltest
