#include "platform/linux/services/StoreSandbox.h"

#include <algorithm>

#include "platform/linux/RunLoop.h"

namespace keel {

namespace {

const char* stateName(StoreTransaction::State state) {
    switch (state) {
    case StoreTransaction::State::Purchasing:
        return "purchasing";
    case StoreTransaction::State::Purchased:
        return "purchased";
    case StoreTransaction::State::Failed:
        return "failed";
    case StoreTransaction::State::Restored:
        return "restored";
    case StoreTransaction::State::Deferred:
        return "deferred";
    }
    // Reached only for a value outside the enumerators, since each one returns above.
    return "unknown";
}

// The store's error codes besides a cancelled payment.
constexpr int kUnknownError = 0;
constexpr int kProductNotAvailable = 5;

} // namespace

StoreSandbox& StoreSandbox::instance() {
    static StoreSandbox sandbox;
    return sandbox;
}

void StoreSandbox::configure(const Config& config) {
    _config = config;
    _queue.clear();
    _requests.clear();
    // Pending purchases enter the queue already purchased, but no observer is told here. Only one
    // added later hears of them.
    for (const std::string& productId : _config.pending) {
        enqueue(productId, StoreTransaction::State::Purchased);
    }
}

uint64_t StoreSandbox::enqueue(const std::string& productId, StoreTransaction::State state) {
    StoreTransaction transaction;
    transaction.id = _nextId++;
    transaction.state = state;
    transaction.productId = productId;
    _queue.push_back(transaction);
    return transaction.id;
}

StoreTransaction* StoreSandbox::find(uint64_t id) {
    auto it = std::find_if(_queue.begin(), _queue.end(), [id](const StoreTransaction& t) { return t.id == id; });
    return it != _queue.end() ? &*it : nullptr;
}

void StoreSandbox::addObserver(StoreTransactionObserver* observer) {
    // A null observer, or one already added, is ignored, so adding twice never doubles the updates
    // it gets.
    if (observer == nullptr || std::find(_observers.begin(), _observers.end(), observer) != _observers.end()) {
        return;
    }
    _observers.push_back(observer);
    std::vector<uint64_t> held;
    for (const StoreTransaction& transaction : _queue) {
        held.push_back(transaction.id);
    }
    if (!held.empty()) {
        // Only ids are captured, and publishTo looks them up when it runs. A transaction finished
        // in between is left out, and a state change made in between is seen.
        RunLoop::main().dispatchAsync([this, observer, held] { publishTo(observer, held); });
    }
}

void StoreSandbox::removeObserver(StoreTransactionObserver* observer) {
    _observers.erase(std::remove(_observers.begin(), _observers.end(), observer), _observers.end());
}

void StoreSandbox::publishTo(StoreTransactionObserver* observer, std::vector<uint64_t> ids) {
    // An observer removed before the dispatched task runs is skipped, so membership is checked at
    // delivery time.
    if (std::find(_observers.begin(), _observers.end(), observer) == _observers.end()) {
        return;
    }
    std::vector<StoreTransaction> updated;
    for (uint64_t id : ids) {
        if (const StoreTransaction* transaction = find(id)) {
            updated.push_back(*transaction);
        }
    }
    if (!updated.empty()) {
        observer->paymentQueueUpdatedTransactions(updated);
    }
}

void StoreSandbox::publish(std::vector<uint64_t> ids) {
    // Observers may come and go while one of them is told.
    const std::vector<StoreTransactionObserver*> observers = _observers;
    for (StoreTransactionObserver* observer : observers) {
        publishTo(observer, ids);
    }
}

void StoreSandbox::addPayment(const std::string& productId) {
    _requests.push_back("addPayment " + productId);
    const uint64_t id = enqueue(productId, StoreTransaction::State::Purchasing);
    auto product = _config.products.find(productId);
    const bool available = product != _config.products.end();
    // A product id missing from the configured products fails, with the product-not-available code
    // instead of the unknown-error one.
    const PurchaseOutcome outcome = available ? product->second : PurchaseOutcome::Failed;
    // The nested dispatch puts the purchasing update and the final state on separate tasks, so an
    // observer hears purchasing first and then, on a later turn, purchased, deferred or failed.
    RunLoop::main().dispatchAsync([this, id, outcome, available] {
        publish({id});
        RunLoop::main().dispatchAsync([this, id, outcome, available] {
            StoreTransaction* transaction = find(id);
            // A payment finished while still purchasing is gone from the queue, so nothing more is
            // published for it.
            if (transaction == nullptr) {
                return;
            }
            switch (outcome) {
            case PurchaseOutcome::Purchased:
                transaction->state = StoreTransaction::State::Purchased;
                break;
            case PurchaseOutcome::Deferred:
                transaction->state = StoreTransaction::State::Deferred;
                break;
            case PurchaseOutcome::Cancelled:
                transaction->state = StoreTransaction::State::Failed;
                transaction->errorCode = StoreTransaction::kPaymentCancelled;
                transaction->errorDescription = "Error code 2: payment cancelled";
                break;
            case PurchaseOutcome::Failed:
                transaction->state = StoreTransaction::State::Failed;
                transaction->errorCode = available ? kUnknownError : kProductNotAvailable;
                transaction->errorDescription = available ? "Error code 0: unknown error"
                                                          : "Error code 5: product not available";
                break;
            }
            publish({id});
        });
    });
}

void StoreSandbox::restoreCompletedTransactions() {
    _requests.push_back("restoreCompletedTransactions");
    std::vector<uint64_t> restored;
    for (const std::string& productId : _config.restorable) {
        restored.push_back(enqueue(productId, StoreTransaction::State::Restored));
    }
    if (!restored.empty()) {
        RunLoop::main().dispatchAsync([this, restored] { publish(restored); });
    }
}

void StoreSandbox::finishTransaction(uint64_t id) {
    auto it = std::find_if(_queue.begin(), _queue.end(), [id](const StoreTransaction& t) { return t.id == id; });
    if (it == _queue.end()) {
        return;
    }
    _requests.push_back("finish " + it->productId + " " + stateName(it->state));
    // Only finishing removes a transaction. The record names its state at that moment, for example
    // "finish coins purchased".
    _queue.erase(it);
}

} // namespace keel
