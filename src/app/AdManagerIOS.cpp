/*
 * Runs the rewarded-ad cycle for the scripts over the sandbox ad network. initialize starts the
 * network and then loads one ad; showRewardedInternal presents it; the dismiss and fail-to-present
 * delegate calls drop the used ad, report to the scripts and load the next one. _isLoading blocks
 * overlapping loads, _isShowing blocks a second present, and _earnedReward carries the reward
 * callback's outcome to the dismissal. The static entry points record the calling script
 * generation first, so later reports go to that run.
 */
#include "app/AdManagerIOS.h"

#include "app/IOSBridge.h"
#include "base/Log.h"

namespace keel {

AdManagerIOS* AdManagerIOS::sharedInstance() {
    static AdManagerIOS* instance = new AdManagerIOS();
    return instance;
}

AdManagerIOS::~AdManagerIOS() {
    keel::log("[AdManagerIOS] dealloc");
}

void AdManagerIOS::initializeAd() {
    AdManagerIOS* manager = sharedInstance();
    manager->_scriptGeneration = currentScriptGeneration();
    manager->initialize();
}

void AdManagerIOS::showRewarded() {
    AdManagerIOS* manager = sharedInstance();
    manager->_scriptGeneration = currentScriptGeneration();
    manager->showRewardedInternal();
}

void AdManagerIOS::initialize() {
    // The callbacks capture this; sharedInstance never deletes the object.
    AdNetworkSandbox::instance().start([this] {
        keel::log("[AdManagerIOS] ad network started (sandbox provider)");
        loadRewarded();
    });
}

void AdManagerIOS::loadRewarded() {
    // A pending load's own callback clears the flag, so a repeat call here just returns.
    if (_isLoading) {
        keel::log("[AdManagerIOS] already loading rewarded");
        return;
    }
    _isLoading = true;
    // The reward of an ad on screen stays until that ad is closed.
    if (!_isShowing) {
        _earnedReward = false;
    }
    AdNetworkSandbox::instance().loadRewarded(kRewardedAdUnitId, [this](std::shared_ptr<SandboxAd> ad,
                                                                         const std::string& error) {
        // Cleared first, so a failed load can be retried by the next show request.
        _isLoading = false;
        if (ad == nullptr) {
            keel::log("[AdManagerIOS] Failed to load rewarded: %s", error.c_str());
            // A load failure reports "failed" to the scripts even when no show was asked for.
            notifyJs("failed");
            return;
        }
        keel::log("[AdManagerIOS] loadRewarded completed, ad class = %s", ad->className().c_str());
        _rewardedAd = std::move(ad);
        // Routes this ad's dismiss and present-failure calls back to this object.
        _rewardedAd->setFullScreenContentDelegate(this);
        keel::log("[AdManagerIOS] Rewarded loaded");
    });
}

void AdManagerIOS::showRewardedInternal() {
    if (_isShowing) {
        keel::log("[AdManagerIOS] Rewarded already showing");
        notifyJs("failed");
        return;
    }
    if (_rewardedAd == nullptr) {
        keel::log("[AdManagerIOS] Rewarded not ready (nil)");
        notifyJs("failed");
        // For example, a show before the first load finishes reports "failed"; the load already
        // pending makes this call return at once.
        loadRewarded();
        return;
    }
    keel::log("[AdManagerIOS] showRewardedInternal, rewardedAd class = %s", _rewardedAd->className().c_str());
    if (!_rewardedAd->isRewardedAd()) {
        keel::log("[AdManagerIOS] unexpected ad object, not a rewarded ad: %s", _rewardedAd->description().c_str());
        notifyJs("failed");
        _rewardedAd.reset();
        loadRewarded();
        return;
    }
    AdNetworkSandbox& network = AdNetworkSandbox::instance();
    // The ad is kept for the next request, and no new load starts.
    if (!network.hasRootViewController()) {
        keel::log("[AdManagerIOS] No rootViewController");
        notifyJs("failed");
        return;
    }
    // Set before presenting, so a repeat request while the ad is up is refused.
    _isShowing = true;
    network.present(_rewardedAd, [this] {
        keel::log("[AdManagerIOS] User earned reward");
        _earnedReward = true;
    });
}

void AdManagerIOS::adDidDismissFullScreenContent(const std::shared_ptr<SandboxAd>& ad) {
    keel::log("[AdManagerIOS] Rewarded dismissed");
    // Read before the reset below clears it.
    const bool earned = _earnedReward;
    // The state is settled before the scripts hear of it: a handler that asks
    // for the next ad at once finds no used ad to present.
    if (_rewardedAd == ad) {
        _rewardedAd.reset();
    }
    _earnedReward = false;
    _isShowing = false;
    notifyJs(earned ? "success" : "cancel");
    loadRewarded();
}

void AdManagerIOS::adDidFailToPresentFullScreenContent(const std::shared_ptr<SandboxAd>& ad,
                                                       const std::string& error) {
    keel::log("[AdManagerIOS] Failed to present rewarded: %s", error.c_str());
    if (_rewardedAd == ad) {
        _rewardedAd.reset();
    }
    _earnedReward = false;
    _isShowing = false;
    notifyJs("failed");
    loadRewarded();
}

void AdManagerIOS::notifyJs(const char* result) {
    // Uses the generation saved by the last static entry point.
    callIOSBridge("onRewardedResult", {se::Value(result)}, _scriptGeneration);
}

} // namespace keel
