#include "platform/linux/services/PlatformServices.h"

#include "base/Log.h"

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

void AttributionSandbox::trackEvent(const std::string& category, const std::string& semanticAttributes,
                                    const std::string& customAttributes) {
    // Events are kept in call order until clearEvents. The log line carries only the category and
    // the attributes.
    _events.push_back(Event{category, semanticAttributes, customAttributes});
    keel::log("[AttributionSandbox] tracked %s %s %s", category.c_str(), semanticAttributes.c_str(),
              customAttributes.c_str());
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
