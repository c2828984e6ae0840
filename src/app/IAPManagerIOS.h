#pragma once

// In-app purchases and attribution events for the scripts. Purchases go to
// the store's payment queue by product id; every outcome is reported with
// window.IOSBridge.onIAPResult(status, json), status one of "success",
// "failed", "cancel", "restored", "no_restore", json the text
// {"productId":...,"receipt":<base64>,"platform":"ios"}. The attribution
// events (order completed, sign-up) report nothing back. Reached from the
// scripts through the native class bridge ("IAPManagerIOS").

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/services/StoreSandbox.h"

namespace keel {

class IAPManagerIOS : public StoreTransactionObserver {
public:
    // The currency of the attribution order events.
    static constexpr const char* kAttributionCurrency = "KRW";
    static constexpr const char* kOrderCompletedCategory = "airbridge.ecommerce.order.completed";
    static constexpr const char* kSignUpCategory = "airbridge.user.signup";

    // Made by the first call that needs it; observes the queue from then on.
    static IAPManagerIOS* sharedInstance();
    ~IAPManagerIOS() override;

    // Class methods of the scripts; a missing text (nil) is nullopt.
    static void initializeIAP();
    static void buyProduct(const std::optional<std::string>& productId);
    static void restorePurchases();
    static void restorePendingConsumables();
    static void sendAirbridgePurchase(const std::optional<std::string>& orderId,
                                      const std::optional<std::string>& productId,
                                      const std::optional<std::string>& productName, int64_t price);
    static void sendAirbridgeEvent(const std::optional<std::string>& eventName);

    void purchaseProductWithId(const std::optional<std::string>& productId);
    void restoreAll();
    void restorePendingTransactions();
    void paymentQueueUpdatedTransactions(const std::vector<StoreTransaction>& transactions) override;
    // True when the scripts' handler got the report and returned.
    bool notifyJs(const char* status, const std::string& productId);
    std::string getReceiptBase64();

    // The report's JSON text, escaped as JSON wants.
    static std::string resultJson(const std::string& productId, const std::string& receipt);

private:
    IAPManagerIOS();
    static void askedByScripts();
    // Reports a paid purchase; finishes it only once the scripts have it, so
    // a report that reaches nobody leaves it for restorePendingConsumables.
    void deliverPurchase(const StoreTransaction& transaction);

    // Purchases started in this run and not yet reported as "success".
    std::set<std::string> _activeProductIds;
    // Purchases being reported: a handler that asks for the pending ones
    // meanwhile does not get them twice.
    std::set<uint64_t> _delivering;
    // The engine run whose scripts asked last: reports go to them only.
    uint32_t _scriptGeneration = 0;
};

} // namespace keel
