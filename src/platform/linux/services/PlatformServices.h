#pragma once

// Local stand-ins for the outside services the app configures at launch:
// analytics, install attribution (with the events the game sends) and the
// tracking-consent prompt. They record what they were asked, so the app's
// behaviour can be checked, and never send anything anywhere.

#include <string>
#include <vector>

namespace keel {

class AnalyticsSandbox {
public:
    static AnalyticsSandbox& instance();
    bool hasDefaultApp() const { return _configured; }
    void configure();
    const std::string& appName() const { return _appName; }
    const std::string& bundleIdentifier() const { return _bundleIdentifier; }

private:
    bool _configured = false;
    std::string _appName = "__DEFAULT__";
    std::string _bundleIdentifier = "org.keel.game";
};

class AttributionSandbox {
public:
    // One tracked event: its category and its attributes as JSON objects.
    struct Event {
        std::string category;
        std::string semanticAttributes;
        std::string customAttributes;
    };

    static AttributionSandbox& instance();
    void start(const std::string& appName, const std::string& appToken);
    bool isStarted() const { return _started; }
    const std::string& appName() const { return _appName; }
    // The token is kept to be used, never to be shown.
    bool hasToken() const { return !_appToken.empty(); }
    bool tokenEquals(const std::string& token) const { return _appToken == token; }

    // Records the event and logs it (the token never goes with it).
    void trackEvent(const std::string& category, const std::string& semanticAttributes,
                    const std::string& customAttributes);
    const std::vector<Event>& events() const { return _events; }
    void clearEvents() { _events.clear(); }

private:
    bool _started = false;
    std::string _appName;
    std::string _appToken;
    std::vector<Event> _events;
};

class TrackingConsentSandbox {
public:
    enum class Status { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };
    static TrackingConsentSandbox& instance();
    Status status() const { return _status; }
    // The prompt a user would answer: recorded and answered as denied.
    void requestAuthorization();
    int requestCount() const { return _requests; }

private:
    Status _status = Status::NotDetermined;
    int _requests = 0;
};

} // namespace keel
