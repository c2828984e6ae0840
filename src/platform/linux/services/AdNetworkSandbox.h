#pragma once

// A local stand-in for the rewarded-ad network: it starts, loads and presents
// ads with outcomes taken from the settings (or set by tests), answers on the
// main thread a loop turn later as a network's completions would, and keeps
// a record of what it was asked. Nothing is fetched or shown.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace keel {

class SandboxAd;

// Hears how a presented ad ended.
class FullScreenContentDelegate {
public:
    virtual ~FullScreenContentDelegate() = default;
    virtual void adDidDismissFullScreenContent(const std::shared_ptr<SandboxAd>& ad) = 0;
    virtual void adDidFailToPresentFullScreenContent(const std::shared_ptr<SandboxAd>& ad,
                                                     const std::string& error) = 0;
};

// One loaded ad: a rewarded ad, or (as a misconfigured unit gives) another kind.
class SandboxAd {
public:
    SandboxAd(bool rewarded, uint64_t serial) : _rewarded(rewarded), _serial(serial) {}

    bool isRewardedAd() const { return _rewarded; }
    std::string className() const { return _rewarded ? "SandboxRewardedAd" : "SandboxInterstitialAd"; }
    std::string description() const { return "<" + className() + " #" + std::to_string(_serial) + ">"; }

    // Not owned: the delegate outlives the ads it is given.
    void setFullScreenContentDelegate(FullScreenContentDelegate* delegate) { _delegate = delegate; }
    FullScreenContentDelegate* fullScreenContentDelegate() const { return _delegate; }

private:
    friend class AdNetworkSandbox;
    bool _rewarded;
    uint64_t _serial;
    bool _presented = false;
    FullScreenContentDelegate* _delegate = nullptr;
};

class AdNetworkSandbox {
public:
    enum class LoadOutcome { Loaded, Failed, NotRewarded };
    // Rewarded: the reward is earned, then the ad is closed. Closed: closed
    // before the reward. PresentFailed: the ad cannot be shown.
    enum class ShowOutcome { Rewarded, Closed, PresentFailed };

    struct Config {
        // The outcome of each load in turn, and of each presentation; the
        // last one repeats. Empty lists mean Loaded and Rewarded.
        std::vector<LoadOutcome> loads;
        std::vector<ShowOutcome> shows;
        // Whether the app has a view controller to present from.
        bool rootViewController = true;
    };
    using LoadCompletion = std::function<void(std::shared_ptr<SandboxAd> ad, const std::string& error)>;

    static AdNetworkSandbox& instance();

    // Outcomes from here on; the record and the turn counters start again.
    void configure(const Config& config);

    void start(std::function<void()> completion);
    void loadRewarded(const std::string& adUnitId, LoadCompletion completion);
    bool hasRootViewController() const { return _config.rootViewController; }
    // Presents the ad: the reward handler and then the ad's delegate hear how
    // it went. An ad presented before fails to present again.
    void present(const std::shared_ptr<SandboxAd>& ad, std::function<void()> rewardHandler);

    // What was asked, in order: "start", "load <unit>", "present <ad>".
    const std::vector<std::string>& requests() const { return _requests; }

private:
    AdNetworkSandbox() = default;

    Config _config;
    size_t _loadsMade = 0;
    size_t _showsMade = 0;
    uint64_t _nextSerial = 1;
    std::vector<std::string> _requests;
};

} // namespace keel
