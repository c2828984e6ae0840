// The sandbox providers that stand in for the ad network, the store and the
// player sign-in: outcomes in turn, answers a loop turn later, and the record
// of what they were asked.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/RunLoop.h"
#include "platform/linux/services/AdNetworkSandbox.h"
#include "platform/linux/services/GameCenterSandbox.h"
#include "platform/linux/services/StoreSandbox.h"

namespace {

using namespace keel;

// The sandboxes answer only on turns of the main run loop, so each test advances the loop a set
// number of times to receive their replies.
void turns(int count) {
    for (int i = 0; i < count; ++i) {
        RunLoop::main().runOnce();
    }
}

// Listens to ads and the store at once and writes each callback as a line in heard; a store
// transaction is written as its product id, its state as an integer and its error code.
class Recorder : public FullScreenContentDelegate, public StoreTransactionObserver {
public:
    void adDidDismissFullScreenContent(const std::shared_ptr<SandboxAd>& ad) override {
        heard.push_back("dismissed " + ad->description());
    }
    void adDidFailToPresentFullScreenContent(const std::shared_ptr<SandboxAd>& ad, const std::string& error) override {
        heard.push_back("present failed " + ad->description() + ": " + error);
    }
    void paymentQueueUpdatedTransactions(const std::vector<StoreTransaction>& transactions) override {
        for (const StoreTransaction& t : transactions) {
            heard.push_back(t.productId + " " + std::to_string(static_cast<int>(t.state)) + " " +
                            std::to_string(t.errorCode));
        }
    }
    std::vector<std::string> heard;
};

TEST(AdNetworkSandbox, OutcomesInTurnTheLastRepeating) {
    AdNetworkSandbox& network = AdNetworkSandbox::instance();
    AdNetworkSandbox::Config config;
    // Outcomes are used one per call in order, the last repeating: the first load fails and every
    // later one succeeds, so three loads give one failure and two ads.
    config.loads = {AdNetworkSandbox::LoadOutcome::Failed, AdNetworkSandbox::LoadOutcome::Loaded};
    config.shows = {AdNetworkSandbox::ShowOutcome::Closed, AdNetworkSandbox::ShowOutcome::Rewarded};
    network.configure(config);
    Recorder recorder;
    std::vector<std::shared_ptr<SandboxAd>> ads;
    for (int i = 0; i < 3; ++i) {
        network.loadRewarded("unit/1", [&](std::shared_ptr<SandboxAd> ad, const std::string& error) {
            recorder.heard.push_back(ad != nullptr ? "loaded " + ad->description() : "load failed");
            // An error text comes exactly when no ad is given.
            EXPECT_EQ(error.empty(), ad != nullptr);
            if (ad != nullptr) {
                ad->setFullScreenContentDelegate(&recorder);
                ads.push_back(ad);
            }
        });
    }
    // Nothing is answered within the call.
    EXPECT_TRUE(recorder.heard.empty());
    // One turn answers all three loads, in the order they were asked.
    turns(1);
    ASSERT_EQ(ads.size(), 2u);
    for (int i = 0; i < 3; ++i) {
        // The first ad twice: an ad is shown once only.
        network.present(ads[i == 2 ? 1 : 0], [&] { recorder.heard.push_back("reward"); });
    }
    // The first ad is shown and closed without reward, its second showing fails, and the second ad
    // takes the repeating Rewarded outcome, so the reward is heard before its dismissal.
    turns(3);
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{
                                  "load failed", "loaded <SandboxRewardedAd #1>", "loaded <SandboxRewardedAd #2>",
                                  "dismissed <SandboxRewardedAd #1>",
                                  "present failed <SandboxRewardedAd #1>: The ad has already been shown.",
                                  "reward", "dismissed <SandboxRewardedAd #2>"}));
    // requests() records every call in call order, the failed presentation included.
    EXPECT_EQ(network.requests(),
              (std::vector<std::string>{"load unit/1", "load unit/1", "load unit/1", "present <SandboxRewardedAd #1>",
                                        "present <SandboxRewardedAd #1>", "present <SandboxRewardedAd #2>"}));
}

TEST(StoreSandbox, PaymentsRestoresAndPendingPurchases) {
    StoreSandbox& store = StoreSandbox::instance();
    StoreSandbox::Config config;
    // gems succeeds, coins is cancelled and unknown has no entry; noads comes back on restore, and
    // old sits in the queue from the start.
    config.products = {{"gems", StoreSandbox::PurchaseOutcome::Purchased},
                       {"coins", StoreSandbox::PurchaseOutcome::Cancelled}};
    config.restorable = {"noads"};
    config.pending = {"old"};
    store.configure(config);
    Recorder recorder;
    // Adding an observer is answered on the next turn, not within the call.
    store.addObserver(&recorder);
    turns(1);
    // A new observer hears of what the queue holds.
    EXPECT_EQ(recorder.heard, std::vector<std::string>{"old 1 0"});
    recorder.heard.clear();
    store.addPayment("gems");
    store.addPayment("coins");
    store.addPayment("unknown");
    store.restoreCompletedTransactions();
    // The first turn reports the three payments in state 0 and the restore of noads in state 3;
    // the second settles them: gems 1, coins 2 with error 2, unknown 2 with error 5, matching the
    // purchased, failed and restored records below.
    turns(2);
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"gems 0 0", "coins 0 0", "unknown 0 0", "noads 3 0",
                                                        "gems 1 0", "coins 2 2", "unknown 2 5"}));
    // Five unfinished transactions: the pending old and the four from this test.
    EXPECT_EQ(store.transactions().size(), 5u);
    // The loop walks a copy because finishTransaction removes entries from transactions().
    for (const StoreTransaction& transaction : std::vector<StoreTransaction>(store.transactions())) {
        if (transaction.productId != "old") {
            store.finishTransaction(transaction.id);
        }
    }
    ASSERT_EQ(store.transactions().size(), 1u);
    EXPECT_EQ(store.transactions()[0].productId, "old");
    EXPECT_EQ(store.requests(),
              (std::vector<std::string>{"addPayment gems", "addPayment coins", "addPayment unknown",
                                        "restoreCompletedTransactions", "finish gems purchased", "finish coins failed",
                                        "finish unknown failed", "finish noads restored"}));
    // The store instance outlives this test, so the observer is removed before recorder goes out
    // of scope.
    store.removeObserver(&recorder);
}

TEST(GameCenterSandbox, EachSignInAnswersItsOwnHandler) {
    GameCenterSandbox& gameCenter = GameCenterSandbox::instance();
    GameCenterSandbox::Config config;
    GameCenterSandbox::Login error;
    error.result = GameCenterSandbox::Login::Result::Error;
    error.error = "offline";
    GameCenterSandbox::Login success;
    success.playerId = "G:1";
    // Logins are answered in turn: the first fails as offline, then success, and the third request
    // gets a success too.
    config.logins = {error, success};
    gameCenter.configure(config);
    std::vector<std::string> heard;
    auto handler = [&heard](const std::string& name) {
        return [&heard, name](const std::string& problem, bool authenticated, const std::string& playerId) {
            heard.push_back(name + " " + problem + "|" + (authenticated ? "yes" : "no") + "|" + playerId);
        };
    };
    // Each setAuthenticateHandler starts a sign-in answered to the handler given with it, so the
    // first handler still hears its failure after the second replaces it, and authenticateAgain
    // answers the current one.
    gameCenter.setAuthenticateHandler(handler("first"));
    gameCenter.setAuthenticateHandler(handler("second"));
    gameCenter.authenticateAgain();
    turns(1);
    // One turn answers all three requests in order.
    EXPECT_EQ(heard, (std::vector<std::string>{"first offline|no|", "second |yes|G:1", "second |yes|G:1"}));
    EXPECT_TRUE(gameCenter.isAuthenticated());
    // Three requests: the two handler settings and the repeat.
    EXPECT_EQ(gameCenter.requests().size(), 3u);
}

} // namespace
