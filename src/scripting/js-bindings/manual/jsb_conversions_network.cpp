/*
 * Fills downloader hints from a script object with all three fields or none of them, and writes a
 * download task as a new plain object of three properties. Both precondition messages name the
 * shared conversions source.
 */
#include "scripting/js-bindings/manual/jsb_conversions_network.h"

namespace {
constexpr const char* kSource = "scripting/js-bindings/manual/jsb_conversions";
} // namespace

bool seval_to_DownloaderHints(const se::Value& v, keel::network::DownloaderHints* ret) {
    // Any failure resets the whole record to these hints, so fields filled before a later missing
    // one are dropped. With only countOfMaxProcessingTasks given, the result still holds 0 tasks.
    static const keel::network::DownloaderHints kZeroHints{0, 0, ""};
    if (!v.isObject()) {
        se::internal::reportPrecondition(kSource, __LINE__, __FUNCTION__, "%s",
                                         "Convert parameter to DownloaderHints failed!");
        *ret = kZeroHints;
        return false;
    }
    se::Object* object = v.toObject();
    se::Value field;
    // Each property is read only after the one before it succeeded, so the first missing or
    // mistyped property ends the reading.
    bool ok = object->getProperty("countOfMaxProcessingTasks", &field) && field.isNumber();
    if (ok) {
        ret->countOfMaxProcessingTasks = field.toUint32();
        ok = object->getProperty("timeoutInSeconds", &field) && field.isNumber();
    }
    if (ok) {
        ret->timeoutInSeconds = field.toUint32();
        ok = object->getProperty("tempFileNameSuffix", &field) && field.isString();
    }
    if (ok) {
        ret->tempFileNameSuffix = field.toString();
        return true;
    }
    *ret = kZeroHints;
    return false;
}

bool DownloadTask_to_seval(const keel::network::DownloadTask& v, se::Value* ret) {
    // The handle holds the new object while its three properties are set.
    se::HandleObject object(se::Object::createPlainObject());
    object->setProperty("identifier", se::Value(v.identifier));
    object->setProperty("requestURL", se::Value(v.requestURL));
    object->setProperty("storagePath", se::Value(v.storagePath));
    ret->setObject(object.get());
    return true;
}
