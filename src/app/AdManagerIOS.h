#pragma once

// Rewarded ads for the scripts: keeps at most one loaded ad ready, shows it
// on request and reports how each request ended with
// window.IOSBridge.onRewardedResult("success" | "cancel" | "failed"). The
// next ad starts loading after an ad was shown, failed, or was unusable.
// Reached from the scripts through the native class bridge ("AdManagerIOS").

#include <cstdint>
#include <memory>
#include <string>

#include "platform/linux/services/AdNetworkSandbox.h"

namespace keel {

class AdManagerIOS : public FullScreenContentDelegate {
public:
    // The ad unit every load asks for (an account id and a unit number).
    static constexpr const char* kRewardedAdUnitId = "ca-app-pub-0000000000000000/1000000001";

    // Made once, never deleted.
    static AdManagerIOS* sharedInstance();
    ~AdManagerIOS() override;

    // Class methods of the scripts.
    static void initializeAd();
    static void showRewarded();

    void initialize();
    void loadRewarded();
    void showRewardedInternal();
    void notifyJs(const char* result);

    void adDidDismissFullScreenContent(const std::shared_ptr<SandboxAd>& ad) override;
    void adDidFailToPresentFullScreenContent(const std::shared_ptr<SandboxAd>& ad, const std::string& error) override;

    bool isLoading() const { return _isLoading; }
    bool hasAd() const { return _rewardedAd != nullptr; }
    bool isShowing() const { return _isShowing; }

private:
    AdManagerIOS() = default;

    std::shared_ptr<SandboxAd> _rewardedAd;
    bool _isLoading = false;
    bool _earnedReward = false;
    // An ad on screen: a second show request must not present it again (its
    // failure would drop the reward the first one earned).
    bool _isShowing = false;
    // The engine run whose scripts asked last: results go to them only.
    uint32_t _scriptGeneration = 0;
};

} // namespace keel
