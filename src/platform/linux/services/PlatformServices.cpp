#include "platform/linux/services/PlatformServices.h"

namespace keel {

AnalyticsSandbox& AnalyticsSandbox::instance() {
    static AnalyticsSandbox sandbox;
    return sandbox;
}

void AnalyticsSandbox::configure() {
    _configured = true;
}

AttributionSandbox& AttributionSandbox::instance() {
    static AttributionSandbox sandbox;
    return sandbox;
}

void AttributionSandbox::start(const std::string& appName, const std::string& appToken) {
    _started = true;
    _appName = appName;
    _appToken = appToken;
}

TrackingConsentSandbox& TrackingConsentSandbox::instance() {
    static TrackingConsentSandbox sandbox;
    return sandbox;
}

void TrackingConsentSandbox::requestAuthorization() {
    ++_requests;
    _status = Status::Denied;
}

} // namespace keel
