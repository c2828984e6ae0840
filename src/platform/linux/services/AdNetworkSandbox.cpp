#include "platform/linux/services/AdNetworkSandbox.h"

#include "platform/linux/RunLoop.h"

namespace keel {

namespace {

// The outcome of the n-th request: its own entry, or the last one.
template <typename Outcome>
Outcome outcomeAt(const std::vector<Outcome>& outcomes, size_t n, Outcome fallback) {
    if (outcomes.empty()) {
        return fallback;
    }
    // With loads {Failed, Loaded}, the first request fails and the second and every later one
    // load.
    return n < outcomes.size() ? outcomes[n] : outcomes.back();
}

// A network answers later, on the main thread.
void later(std::function<void()> task) {
    RunLoop::main().dispatchAsync(std::move(task));
}

} // namespace

AdNetworkSandbox& AdNetworkSandbox::instance() {
    static AdNetworkSandbox sandbox;
    return sandbox;
}

void AdNetworkSandbox::configure(const Config& config) {
    _config = config;
    _loadsMade = 0;
    _showsMade = 0;
    _requests.clear();
}

void AdNetworkSandbox::start(std::function<void()> completion) {
    _requests.push_back("start");
    later(std::move(completion));
}

void AdNetworkSandbox::loadRewarded(const std::string& adUnitId, LoadCompletion completion) {
    _requests.push_back("load " + adUnitId);
    const LoadOutcome outcome = outcomeAt(_config.loads, _loadsMade++, LoadOutcome::Loaded);
    std::shared_ptr<SandboxAd> ad;
    std::string error;
    if (outcome == LoadOutcome::Failed) {
        error = "Request Error: No ad to show. (sandbox network, ad unit " + adUnitId + ")";
    } else {
        // NotRewarded still gives an ad, only with its rewarded flag false, so the caller gets the
        // wrong kind of ad rather than an error.
        ad = std::make_shared<SandboxAd>(outcome == LoadOutcome::Loaded, _nextSerial++);
    }
    later([completion = std::move(completion), ad, error] { completion(ad, error); });
}

void AdNetworkSandbox::present(const std::shared_ptr<SandboxAd>& ad, std::function<void()> rewardHandler) {
    if (ad == nullptr) {
        return;
    }
    _requests.push_back("present " + ad->description());
    // This is checked before the turn counter moves, so a repeated presentation uses up no
    // configured show outcome.
    const bool again = ad->_presented;
    ad->_presented = true;
    const ShowOutcome outcome =
        again ? ShowOutcome::PresentFailed : outcomeAt(_config.shows, _showsMade++, ShowOutcome::Rewarded);
    const std::string error = again ? "The ad has already been shown." : "The ad could not be presented.";
    // The delegate is read when the task runs, so one set after present is called still hears the
    // outcome.
    auto dismiss = [ad] {
        if (ad->fullScreenContentDelegate() != nullptr) {
            ad->fullScreenContentDelegate()->adDidDismissFullScreenContent(ad);
        }
    };
    switch (outcome) {
    case ShowOutcome::Rewarded:
        // The reward comes while the ad is on screen, the dismissal after it.
        later([rewardHandler = std::move(rewardHandler), dismiss] {
            if (rewardHandler) {
                rewardHandler();
            }
            // The dismissal is dispatched from inside the reward task, which puts it at least one
            // loop turn after the reward.
            later(dismiss);
        });
        break;
    case ShowOutcome::Closed:
        later(dismiss);
        break;
    case ShowOutcome::PresentFailed:
        later([ad, error] {
            if (ad->fullScreenContentDelegate() != nullptr) {
                ad->fullScreenContentDelegate()->adDidFailToPresentFullScreenContent(ad, error);
            }
        });
        break;
    }
}

} // namespace keel
