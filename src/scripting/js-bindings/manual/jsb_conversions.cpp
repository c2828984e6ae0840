/*
 * Defines the scalar conversions that live out of line. Booleans are coerced by the script value's
 * type, strings are read with forced text and written as script strings, and a native type with no
 * script class is reported in the log.
 */
#include "scripting/js-bindings/manual/jsb_conversions.h"

#include "base/Log.h"

bool seval_to_boolean(const se::Value& v, bool* ret) {
    switch (v.getType()) {
    // The Number goes through the 32-bit truncation, so 0.5 reads false and -2.7 reads true.
    case se::Value::Type::Number:
        *ret = v.toInt32() != 0;
        break;
    case se::Value::Type::Boolean:
        *ret = v.toBoolean();
        break;
    case se::Value::Type::String:
        *ret = !v.toString().empty();
        break;
    case se::Value::Type::Object:
        *ret = true;
        break;
    default:
        *ret = false;
        break;
    }
    return true;
}

bool seval_to_std_string(const se::Value& v, std::string* ret) {
    *ret = v.toStringForce();
    return true;
}

bool std_string_to_seval(const std::string& v, se::Value* ret) {
    ret->setString(v);
    return true;
}

void jsb_report_classless_native(const char* typeName) {
    // Only the type name is reported; the caller decides what the script receives.
    keel::log("jsb: no script class for the native type %s; the scripts get null", typeName);
}
