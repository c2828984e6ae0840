/*
 * Connects the scripts' purchase requests to the store sandbox, and the store's transaction
 * updates back to the scripts. The static entries first record the asking scripts' engine run in
 * the single shared manager and then act. From its construction, the manager observes the payment
 * queue and turns each update into an onIAPResult report, a status plus JSON holding the product
 * id and the base64 receipt. A paid purchase started in this run is finished only once the
 * scripts' handler has returned. Any other paid purchase stays queued until
 * restorePendingConsumables delivers it. Attribution events are built as JSON and passed to the
 * attribution sandbox, with no report back.
 */
#include "app/IAPManagerIOS.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "app/IOSBridge.h"
#include "base/Log.h"
#include "platform/linux/services/PlatformServices.h"

namespace keel {

namespace {

// Standard base64 with padding, no line breaks.
std::string base64Encode(const std::string& bytes) {
    // Each full group of three bytes becomes four characters: for "Man" the bytes 0x4D 0x61 0x6E
    // give n = 0x4D616E, whose four 6-bit pieces 19, 22, 5, 46 index "TWFu".
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Reserves the exact output length of 4 characters per started group of 3, e.g. 5 bytes give
    // (5+2)/3*4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // i + 2 < size limits the loop to complete triples: with 5 bytes it runs once, at i = 0, and
    // leaves rest = 2.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t n = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                           static_cast<uint8_t>(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    const size_t rest = bytes.size() - i;
    // A tail of one byte gives two characters plus "==", and a tail of two bytes gives three
    // characters plus "=". The missing bytes count as zero bits.
    if (rest > 0) {
        uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
        if (rest == 2) {
            n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        }
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Empty or all-whitespace text gives empty text; otherwise the result is the span from the first
// to the last non-whitespace character.
std::string trimmedWhitespace(const std::string& text) {
    const char* space = " \t\n\v\f\r";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

void writeString(rapidjson::Writer<rapidjson::StringBuffer>* writer, const std::string& text) {
    // The length is passed explicitly, so text containing zero bytes is written whole instead of
    // stopping at the first one.
    writer->String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

} // namespace

IAPManagerIOS* IAPManagerIOS::sharedInstance() {
    // A function-local static creates the manager, and with it its observer registration, only on
    // the first call.
    static IAPManagerIOS* instance = new IAPManagerIOS();
    return instance;
}

IAPManagerIOS::IAPManagerIOS() {
    StoreSandbox::instance().addObserver(this);
    keel::log("[IAP] IAPManagerIOS init, observer added");
}

IAPManagerIOS::~IAPManagerIOS() {
    keel::log("[IAP] IAPManagerIOS dealloc, observer removed");
    StoreSandbox::instance().removeObserver(this);
}

void IAPManagerIOS::askedByScripts() {
    // The four purchase entries call this first, so every later report, including store updates
    // for earlier requests, goes to the engine run of the scripts that asked most recently.
    sharedInstance()->_scriptGeneration = currentScriptGeneration();
}

void IAPManagerIOS::initializeIAP() {
    // Only records the engine run; creating the manager here starts the queue observation, but no
    // store call is made.
    askedByScripts();
}

void IAPManagerIOS::buyProduct(const std::optional<std::string>& productId) {
    askedByScripts();
    sharedInstance()->purchaseProductWithId(productId);
}

void IAPManagerIOS::restorePurchases() {
    askedByScripts();
    sharedInstance()->restoreAll();
}

void IAPManagerIOS::restorePendingConsumables() {
    askedByScripts();
    sharedInstance()->restorePendingTransactions();
}

void IAPManagerIOS::purchaseProductWithId(const std::optional<std::string>& productId) {
    StoreSandbox& store = StoreSandbox::instance();
    // The payment check comes first, so when payments are not allowed even a valid id reports
    // "failed" with that id. An id that is nil or empty reports "failed" with an empty id.
    if (!store.canMakePayments()) {
        keel::log("[IAP] payments not allowed");
        notifyJs("failed", productId.value_or(std::string()));
        return;
    }
    if (!productId.has_value() || productId->empty()) {
        keel::log("[IAP] empty productId");
        notifyJs("failed", std::string());
        return;
    }
    keel::log("[IAP] start purchase: %s", productId->c_str());
    // The mark makes the later Purchased update get delivered. Buying the same id twice before the
    // first completes leaves a single mark, so only the first Purchased update is delivered and
    // the second stays queued for restorePendingConsumables.
    _activeProductIds.insert(*productId);
    store.addPayment(*productId);
}

void IAPManagerIOS::restoreAll() {
    keel::log("[IAP] restoreAll (non-consumables / subscriptions)");
    StoreSandbox::instance().restoreCompletedTransactions();
}

void IAPManagerIOS::restorePendingTransactions() {
    keel::log("[IAP] restorePendingTransactions (consumables)");
    std::vector<StoreTransaction> pending;
    // Copies the matching transactions before delivering any of them, so the finishTransaction
    // calls happen outside the walk over the store's list. Ids already in _delivering are skipped,
    // so a handler that calls back in does not get them twice.
    for (const StoreTransaction& transaction : StoreSandbox::instance().transactions()) {
        if (transaction.state == StoreTransaction::State::Purchased && _delivering.count(transaction.id) == 0) {
            pending.push_back(transaction);
        }
    }
    // With nothing pending, the scripts still get one report, "no_restore", with an empty product
    // id.
    if (pending.empty()) {
        keel::log("[IAP] no pending consumable transactions to restore");
        notifyJs("no_restore", std::string());
        return;
    }
    for (const StoreTransaction& transaction : pending) {
        keel::log("[IAP] restoring pending consumable: %s", transaction.productId.c_str());
        deliverPurchase(transaction);
    }
}

void IAPManagerIOS::deliverPurchase(const StoreTransaction& transaction) {
    // The id stays in _delivering only for the duration of the synchronous script call, which
    // covers re-entry from the handler.
    _delivering.insert(transaction.id);
    // A report that fails leaves the transaction unfinished and still Purchased in the queue,
    // where a later restorePendingConsumables picks it up.
    const bool delivered = notifyJs("success", transaction.productId);
    _delivering.erase(transaction.id);
    if (delivered) {
        StoreSandbox::instance().finishTransaction(transaction.id);
    } else {
        keel::log("[IAP] success not taken by the scripts, kept for restorePendingConsumables: %s",
                  transaction.productId.c_str());
    }
}

void IAPManagerIOS::paymentQueueUpdatedTransactions(const std::vector<StoreTransaction>& transactions) {
    StoreSandbox& store = StoreSandbox::instance();
    for (const StoreTransaction& transaction : transactions) {
        const std::string& productId = transaction.productId;
        switch (transaction.state) {
        // Restored and Failed transactions are finished right after their report, whether or not
        // the report reached the scripts.
        case StoreTransaction::State::Restored:
            keel::log("[IAP] restored (non-consumable/subscription): %s", productId.c_str());
            notifyJs("restored", productId);
            store.finishTransaction(transaction.id);
            break;
        case StoreTransaction::State::Failed:
            keel::log("[IAP] failed: %s, error=%s", productId.c_str(), transaction.errorDescription.c_str());
            // Only the store's cancel code maps to "cancel"; any other error reports "failed".
            notifyJs(transaction.errorCode == StoreTransaction::kPaymentCancelled ? "cancel" : "failed", productId);
            store.finishTransaction(transaction.id);
            break;
        case StoreTransaction::State::Purchased:
            keel::log("[IAP] purchased: %s", productId.c_str());
            // erase returns the number of entries removed, so this one call both checks and clears
            // the mark. A Purchased update for an id not started in this run is neither reported
            // nor finished.
            if (_activeProductIds.erase(productId) > 0) {
                deliverPurchase(transaction);
            } else {
                keel::log("[IAP] purchased (pending from previous session, will be restored manually): %s",
                          productId.c_str());
            }
            break;
        // In-progress and deferred transactions report nothing and are not finished here.
        case StoreTransaction::State::Purchasing:
        case StoreTransaction::State::Deferred:
            break;
        }
    }
}

bool IAPManagerIOS::notifyJs(const char* status, const std::string& productId) {
    // Each report carries the receipt as it is at the time of the report. A null status is sent as
    // "failed".
    const std::string json = resultJson(productId, getReceiptBase64());
    return callIOSBridge("onIAPResult", {se::Value(status != nullptr ? status : "failed"), se::Value(json)},
                         _scriptGeneration);
}

// Gives empty text, not an error, when there is no receipt location or the receipt is empty; the
// report's receipt field is then empty.
std::string IAPManagerIOS::getReceiptBase64() {
    StoreSandbox& store = StoreSandbox::instance();
    if (!store.hasReceiptURL()) {
        keel::log("[IAP] receiptURL is nil");
        return std::string();
    }
    const std::string receipt = store.receiptData();
    if (receipt.empty()) {
        keel::log("[IAP] receipt data is empty");
        return std::string();
    }
    return base64Encode(receipt);
}

std::string IAPManagerIOS::resultJson(const std::string& productId, const std::string& receipt) {
    // The writer escapes quotes, backslashes and control characters, so a product id such as a"b
    // stays a single JSON string.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("productId");
    writeString(&writer, productId);
    writer.Key("receipt");
    writeString(&writer, receipt);
    writer.Key("platform");
    writer.String("ios");
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

void IAPManagerIOS::sendAirbridgePurchase(const std::optional<std::string>& orderId,
                                          const std::optional<std::string>& productId,
                                          const std::optional<std::string>& productName, int64_t price) {
    // Nil texts become empty strings. The price goes out as a JSON number twice, once as the order
    // value and once as the price of the single product, which has quantity 1; the fixed currency
    // also appears in both places.
    const std::string order = orderId.value_or(std::string());
    const std::string product = productId.value_or(std::string());
    const std::string name = productName.value_or(std::string());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("value");
    // The int64-to-double conversion is exact for magnitudes up to 2^53.
    writer.Double(static_cast<double>(price));
    writer.Key("transactionID");
    writeString(&writer, order);
    writer.Key("currency");
    writer.String(kAttributionCurrency);
    writer.Key("inAppPurchased");
    writer.Bool(true);
    writer.Key("products");
    writer.StartArray();
    writer.StartObject();
    writer.Key("productID");
    writeString(&writer, product);
    writer.Key("name");
    writeString(&writer, name);
    writer.Key("price");
    writer.Double(static_cast<double>(price));
    writer.Key("quantity");
    writer.Int(1);
    writer.Key("currency");
    writer.String(kAttributionCurrency);
    writer.EndObject();
    writer.EndArray();
    writer.EndObject();
    AttributionSandbox::instance().trackEvent(kOrderCompletedCategory,
                                              std::string(buffer.GetString(), buffer.GetSize()), "{}");
    keel::log("[Airbridge][iOS] ORDER_COMPLETED logged. orderId=%s, pid=%s, name=%s, price=%lld, currency=%s",
              order.c_str(), product.c_str(), name.c_str(), static_cast<long long>(price), kAttributionCurrency);
}

void IAPManagerIOS::sendAirbridgeEvent(const std::optional<std::string>& eventName) {
    // Nil is ignored. Only a name that equals sign_up after surrounding whitespace is trimmed,
    // e.g. " sign_up\n", sends an event; any other name does nothing.
    if (!eventName.has_value()) {
        return;
    }
    if (trimmedWhitespace(*eventName) == "sign_up") {
        AttributionSandbox::instance().trackEvent(kSignUpCategory, "{}", "{}");
    }
}

} // namespace keel
