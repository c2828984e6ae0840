/*
 * Parses the "services" member of the settings file into the sandbox configs for ads, store and
 * player sign-in. parseServiceSettings first checks that each present section is an object, then
 * hands it to parseAds, parseStore or parseGameCenter. Outcome words become enum values through
 * small word tables, read by readWord and readWordList. Each reader leaves absent members as they
 * were and returns false with the first reason, naming the member by its path under "services.".
 * Lists are appended to what the config already holds.
 */
#include "app/SettingsServices.h"

#include <utility>
#include <vector>

namespace keel {

namespace {

// An ordered list of word and value pairs; lookup is a linear scan in table order.
template <typename T>
using WordTable = std::vector<std::pair<const char*, T>>;

// One word of the table; false for any other value.
template <typename T>
bool readWord(const rapidjson::Value& value, const WordTable<T>& table, T* out) {
    if (!value.IsString()) {
        return false;
    }
    for (const auto& entry : table) {
        // Case-sensitive exact match: "Loaded" is not "loaded".
        if (value.GetString() == std::string(entry.first)) {
            *out = entry.second;
            return true;
        }
    }
    return false;
}

// wordsOf("ads.loads", ...) gives "services.ads.loads" in quotes, then "must be an array of" and
// the allowed words.
std::string wordsOf(const char* name, const char* words) {
    return std::string("\"services.") + name + "\" must be an array of " + words;
}

template <typename T>
bool readWordList(const rapidjson::Value& object, const char* member, const char* path, const WordTable<T>& table,
                  const char* words, std::vector<T>* out, std::string* error) {
    auto found = object.FindMember(member);
    if (found == object.MemberEnd()) {
        return true;
    }
    if (!found->value.IsArray()) {
        *error = wordsOf(path, words);
        return false;
    }
    for (const rapidjson::Value& entry : found->value.GetArray()) {
        // Value-initialized, so T needs a default; readWord writes it only on a match.
        T word{};
        if (!readWord(entry, table, &word)) {
            *error = wordsOf(path, words);
            return false;
        }
        // Appended in array order, so ["loaded", "failed"] adds Loaded then Failed after any
        // entries already in out. On a bad word, the entries before it stay.
        out->push_back(word);
    }
    return true;
}

// Only a JSON true or false passes; 1 or "true" fails.
bool readBool(const rapidjson::Value& object, const char* member, const char* path, bool* out, std::string* error) {
    auto found = object.FindMember(member);
    if (found == object.MemberEnd()) {
        return true;
    }
    if (!found->value.IsBool()) {
        *error = std::string("\"services.") + path + "\" must be true or false";
        return false;
    }
    *out = found->value.GetBool();
    return true;
}

bool readStringList(const rapidjson::Value& object, const char* member, const char* path,
                    std::vector<std::string>* out, std::string* error) {
    auto found = object.FindMember(member);
    if (found == object.MemberEnd()) {
        return true;
    }
    if (!found->value.IsArray()) {
        *error = std::string("\"services.") + path + "\" must be an array of product ids";
        return false;
    }
    for (const rapidjson::Value& entry : found->value.GetArray()) {
        if (!entry.IsString()) {
            *error = std::string("\"services.") + path + "\" must be an array of product ids";
            return false;
        }
        // A non-string entry fails the whole list, but the entries before it stay appended.
        out->emplace_back(entry.GetString(), entry.GetStringLength());
    }
    return true;
}

bool parseAds(const rapidjson::Value& ads, AdNetworkSandbox::Config* config, std::string* error) {
    using Load = AdNetworkSandbox::LoadOutcome;
    using Show = AdNetworkSandbox::ShowOutcome;
    static const WordTable<Load> kLoads = {
        {"loaded", Load::Loaded}, {"failed", Load::Failed}, {"notRewarded", Load::NotRewarded}};
    static const WordTable<Show> kShows = {
        {"rewarded", Show::Rewarded}, {"closed", Show::Closed}, {"presentFailed", Show::PresentFailed}};
    // The three readers run in order and stop at the first failure, so a bad "shows" leaves
    // "loads" already read.
    return readWordList(ads, "loads", "ads.loads", kLoads, "\"loaded\", \"failed\" or \"notRewarded\"",
                        &config->loads, error) &&
           readWordList(ads, "shows", "ads.shows", kShows, "\"rewarded\", \"closed\" or \"presentFailed\"",
                        &config->shows, error) &&
           readBool(ads, "rootViewController", "ads.rootViewController", &config->rootViewController, error);
}

bool parseStore(const rapidjson::Value& store, StoreSandbox::Config* config, std::string* error) {
    using Outcome = StoreSandbox::PurchaseOutcome;
    static const WordTable<Outcome> kOutcomes = {{"purchased", Outcome::Purchased},
                                                 {"cancelled", Outcome::Cancelled},
                                                 {"failed", Outcome::Failed},
                                                 {"deferred", Outcome::Deferred}};
    // canMakePayments, restorable and pending are read before products and receipt; a failure here
    // leaves the later members untouched.
    if (!readBool(store, "canMakePayments", "store.canMakePayments", &config->canMakePayments, error) ||
        !readStringList(store, "restorable", "store.restorable", &config->restorable, error) ||
        !readStringList(store, "pending", "store.pending", &config->pending, error)) {
        return false;
    }
    auto products = store.FindMember("products");
    if (products != store.MemberEnd()) {
        if (!products->value.IsObject()) {
            *error = "\"services.store.products\" must be an object of product ids";
            return false;
        }
        for (const auto& product : products->value.GetObject()) {
            Outcome outcome{};
            if (!readWord(product.value, kOutcomes, &outcome)) {
                *error = "\"services.store.products\" outcomes are \"purchased\", \"cancelled\", \"failed\" or "
                         "\"deferred\"";
                return false;
            }
            // Keyed by product id, so if the object repeats an id the later outcome replaces the
            // earlier one. For example, {"gem": "purchased"} maps "gem" to Purchased.
            config->products[std::string(product.name.GetString(), product.name.GetStringLength())] = outcome;
        }
    }
    auto receipt = store.FindMember("receipt");
    if (receipt != store.MemberEnd()) {
        if (!receipt->value.IsString()) {
            *error = "\"services.store.receipt\" must be a string";
            return false;
        }
        config->receipt = std::string(receipt->value.GetString(), receipt->value.GetStringLength());
    }
    return true;
}

// The same reason is given for a non-object entry and for a missing or unknown result.
bool parseLogin(const rapidjson::Value& entry, GameCenterSandbox::Login* login, std::string* error) {
    using Result = GameCenterSandbox::Login::Result;
    static const WordTable<Result> kResults = {{"authenticated", Result::Authenticated},
                                               {"notAuthenticated", Result::NotAuthenticated},
                                               {"error", Result::Error}};
    const char* need = "\"services.gameCenter.logins\" entries need a \"result\": \"authenticated\", "
                       "\"notAuthenticated\" or \"error\"";
    if (!entry.IsObject()) {
        *error = need;
        return false;
    }
    auto result = entry.FindMember("result");
    // "result" is required, unlike the two optional strings below.
    if (result == entry.MemberEnd() || !readWord(result->value, kResults, &login->result)) {
        *error = need;
        return false;
    }
    // Each pair holds a member name and the field it fills, so playerId and error share one check.
    // An absent one leaves its field as it was.
    for (const auto& text : {std::make_pair("playerId", &login->playerId), std::make_pair("error", &login->error)}) {
        auto member = entry.FindMember(text.first);
        if (member == entry.MemberEnd()) {
            continue;
        }
        if (!member->value.IsString()) {
            *error = std::string("\"services.gameCenter.logins\" ") + text.first + " must be a string";
            return false;
        }
        text.second->assign(member->value.GetString(), member->value.GetStringLength());
    }
    return true;
}

bool parseGameCenter(const rapidjson::Value& gameCenter, GameCenterSandbox::Config* config, std::string* error) {
    // No "logins" member leaves config->logins as it was.
    auto logins = gameCenter.FindMember("logins");
    if (logins == gameCenter.MemberEnd()) {
        return true;
    }
    if (!logins->value.IsArray()) {
        *error = "\"services.gameCenter.logins\" must be an array";
        return false;
    }
    for (const rapidjson::Value& entry : logins->value.GetArray()) {
        // Each login starts from a default Login, so an entry without playerId does not inherit
        // the previous entry's.
        GameCenterSandbox::Login login;
        if (!parseLogin(entry, &login, error)) {
            return false;
        }
        // Logins keep array order, after any already in config.
        config->logins.push_back(login);
    }
    return true;
}

// The member as an object; false (with the reason) when present otherwise.
bool section(const rapidjson::Value& services, const char* name, const rapidjson::Value** out, std::string* error) {
    *out = nullptr;
    // *out is cleared first so callers can test for null to know the section was absent.
    auto member = services.FindMember(name);
    if (member == services.MemberEnd()) {
        return true;
    }
    if (!member->value.IsObject()) {
        *error = std::string("\"services.") + name + "\" must be an object";
        return false;
    }
    *out = &member->value;
    return true;
}

} // namespace

bool parseServiceSettings(const rapidjson::Value& services, ServiceSandboxSettings* settings, std::string* error) {
    if (!services.IsObject()) {
        *error = "\"services\" must be an object";
        return false;
    }
    const rapidjson::Value* ads = nullptr;
    const rapidjson::Value* store = nullptr;
    const rapidjson::Value* gameCenter = nullptr;
    // Every section's type is checked before any is parsed, so a non-object "gameCenter" fails
    // before ads are written.
    if (!section(services, "ads", &ads, error) || !section(services, "store", &store, error) ||
        !section(services, "gameCenter", &gameCenter, error)) {
        return false;
    }
    // A null section is skipped; otherwise the parsers run in order ads, store, gameCenter and
    // stop at the first failure.
    return (ads == nullptr || parseAds(*ads, &settings->ads, error)) &&
           (store == nullptr || parseStore(*store, &settings->store, error)) &&
           (gameCenter == nullptr || parseGameCenter(*gameCenter, &settings->gameCenter, error));
}

} // namespace keel
