#pragma once

// A local stand-in for the store's payment queue: payments end as the
// settings (or tests) say for each product, restores bring back the products
// listed as restorable, and purchases left unfinished by an earlier session
// wait in the queue. Updates reach the observers on the main thread a loop
// turn later, as the store's would; every request is recorded. No money moves.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace keel {

struct StoreTransaction {
    // The store's transaction states, with their numbers.
    enum class State { Purchasing = 0, Purchased = 1, Failed = 2, Restored = 3, Deferred = 4 };
    // The store's error code for a payment the user cancelled.
    static constexpr int kPaymentCancelled = 2;

    uint64_t id = 0;
    State state = State::Purchasing;
    std::string productId;
    // For a failed transaction.
    int errorCode = 0;
    std::string errorDescription;
};

class StoreTransactionObserver {
public:
    virtual ~StoreTransactionObserver() = default;
    virtual void paymentQueueUpdatedTransactions(const std::vector<StoreTransaction>& transactions) = 0;
};

class StoreSandbox {
public:
    enum class PurchaseOutcome { Purchased, Cancelled, Failed, Deferred };

    struct Config {
        bool canMakePayments = true;
        // How a payment for each product ends; a product not listed is not
        // available and fails.
        std::map<std::string, PurchaseOutcome> products;
        // Products a restore brings back.
        std::vector<std::string> restorable;
        // Purchases of an earlier session, paid and never finished.
        std::vector<std::string> pending;
        // Whether the app has a receipt location at all, and the receipt's
        // bytes there (none: no receipt yet).
        bool hasReceiptURL = true;
        std::optional<std::string> receipt;
    };

    static StoreSandbox& instance();

    // A new queue with these outcomes (the pending purchases in it); the
    // record starts again. Observers stay.
    void configure(const Config& config);

    bool canMakePayments() const { return _config.canMakePayments; }
    // The queue tells a new observer about the transactions it holds.
    void addObserver(StoreTransactionObserver* observer);
    void removeObserver(StoreTransactionObserver* observer);

    void addPayment(const std::string& productId);
    void restoreCompletedTransactions();
    // The unfinished transactions, in queue order.
    const std::vector<StoreTransaction>& transactions() const { return _queue; }
    void finishTransaction(uint64_t id);

    bool hasReceiptURL() const { return _config.hasReceiptURL; }
    // The receipt's bytes; empty when there is none.
    std::string receiptData() const { return _config.receipt.value_or(std::string()); }

    // What was asked, in order: "addPayment <id>", "restoreCompletedTransactions",
    // "finish <id> <state>".
    const std::vector<std::string>& requests() const { return _requests; }

private:
    StoreSandbox() = default;
    StoreTransaction* find(uint64_t id);
    // Tells every observer, a turn later, the current state of these transactions.
    void publish(std::vector<uint64_t> ids);
    void publishTo(StoreTransactionObserver* observer, std::vector<uint64_t> ids);
    uint64_t enqueue(const std::string& productId, StoreTransaction::State state);

    Config _config;
    std::vector<StoreTransaction> _queue;
    std::vector<StoreTransactionObserver*> _observers;
    uint64_t _nextId = 1;
    std::vector<std::string> _requests;
};

} // namespace keel
