/*
 * Checks how keel::Settings::load reads the "services" member of a settings file into sandbox
 * settings for ads, the store and Game Center. Each case writes a JSON file whose only member is
 * "services", wrapping the text it is given, and loads it through the fixture. It then compares
 * the parsed fields with the expected ones, or checks that the error message names the refused
 * member. The file name carries the process id, and TearDown deletes the file after each case.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/Settings.h"

namespace {

using Load = keel::AdNetworkSandbox::LoadOutcome;
using Show = keel::AdNetworkSandbox::ShowOutcome;
using Purchase = keel::StoreSandbox::PurchaseOutcome;
using Login = keel::GameCenterSandbox::Login;

class ServiceSettingsFile : public testing::Test {
protected:
    // Removes the file after each case so none is left in the temporary directory; the result of
    // std::remove is not checked.
    void TearDown() override { std::remove(path.c_str()); }
    // Writes the services text into a complete settings object and loads it, so each case only
    // states the "services" value. Returns what Settings::load returns, with its message in
    // `error`.
    bool load(const std::string& services, keel::Settings* settings, std::string* error) {
        // The temporary ofstream is flushed and closed at the end of this full expression, so the
        // file is complete on disk before Settings::load opens it on the next line.
        std::ofstream(path) << R"({"services": )" << services << "}";
        return keel::Settings::load(path, settings, error);
    }

    // One file per process: ctest runs the cases of this suite side by side.
    std::string path = testing::TempDir() + "keel-service-settings-" + std::to_string(getpid()) + ".json";
};

// One file that sets every service member to a value other than its default, then an empty
// services object that must leave each default in place.
TEST_F(ServiceSettingsFile, SandboxOutcomes) {
    keel::Settings settings;
    std::string error;
    ASSERT_TRUE(load(R"({"ads": {"loads": ["failed", "notRewarded", "loaded"], "shows": ["closed", "presentFailed"],
                                 "rootViewController": false},
                         "store": {"canMakePayments": false,
                                   "products": {"gems": "purchased", "coins": "cancelled", "x": "deferred"},
                                   "restorable": ["noads"], "pending": ["gems", "gems"], "receipt": "r\u0000b"},
                         "gameCenter": {"logins": [{"result": "authenticated", "playerId": "G:1"},
                                                   {"result": "error", "error": "offline"},
                                                   {"result": "notAuthenticated"}]}})",
                     &settings, &error))
        << error;
    const keel::ServiceSandboxSettings& services = settings.services;
    EXPECT_EQ(services.ads.loads, (std::vector<Load>{Load::Failed, Load::NotRewarded, Load::Loaded}));
    EXPECT_EQ(services.ads.shows, (std::vector<Show>{Show::Closed, Show::PresentFailed}));
    EXPECT_FALSE(services.ads.rootViewController);
    EXPECT_FALSE(services.store.canMakePayments);
    // All three products are kept, the one-letter key included.
    EXPECT_EQ(services.store.products.size(), 3u);
    EXPECT_EQ(services.store.products.at("coins"), Purchase::Cancelled);
    EXPECT_EQ(services.store.restorable, std::vector<std::string>{"noads"});
    // Duplicates in "pending" are kept in order, not merged.
    EXPECT_EQ(services.store.pending, (std::vector<std::string>{"gems", "gems"}));
    // The explicit length 3 is needed because constructing from a plain C string would stop at the
    // NUL and compare against "r".
    EXPECT_EQ(services.store.receipt, std::string("r\0b", 3));
    ASSERT_EQ(services.gameCenter.logins.size(), 3u);
    EXPECT_EQ(services.gameCenter.logins[0].playerId, "G:1");
    EXPECT_EQ(services.gameCenter.logins[1].result, Login::Result::Error);
    EXPECT_EQ(services.gameCenter.logins[1].error, "offline");
    EXPECT_EQ(services.gameCenter.logins[2].result, Login::Result::NotAuthenticated);

    // An empty "services" object must give the defaults: empty lists, true for both flags, and no
    // receipt (nullopt, which is not the same as an empty string).
    keel::Settings defaults;
    ASSERT_TRUE(load("{}", &defaults, &error)) << error;
    EXPECT_TRUE(defaults.services.ads.loads.empty());
    EXPECT_TRUE(defaults.services.ads.rootViewController);
    EXPECT_TRUE(defaults.services.store.canMakePayments);
    EXPECT_FALSE(defaults.services.store.receipt.has_value());
    EXPECT_TRUE(defaults.services.gameCenter.logins.empty());
}

// Each case is one malformed "services" value. The refused member must be named by its quoted
// dotted path, and the message must start with the file prefix.
TEST_F(ServiceSettingsFile, BadFormsAreRefusedWithTheMember) {
    const struct {
        const char* services;
        const char* member;
    } cases[] = {
        {R"([])", "\"services\""},
        {R"({"ads": []})", "\"services.ads\""},
        {R"({"ads": {"loads": "failed"}})", "\"services.ads.loads\""},
        {R"({"ads": {"loads": ["maybe"]}})", "\"services.ads.loads\""},
        {R"({"ads": {"shows": [1]}})", "\"services.ads.shows\""},
        {R"({"ads": {"rootViewController": 1}})", "\"services.ads.rootViewController\""},
        {R"({"store": {"products": ["gems"]}})", "\"services.store.products\""},
        {R"({"store": {"products": {"gems": "free"}}})", "\"services.store.products\""},
        {R"({"store": {"pending": "gems"}})", "\"services.store.pending\""},
        {R"({"store": {"restorable": [1]}})", "\"services.store.restorable\""},
        {R"({"store": {"receipt": 1}})", "\"services.store.receipt\""},
        {R"({"store": {"canMakePayments": "yes"}})", "\"services.store.canMakePayments\""},
        {R"({"gameCenter": {"logins": {}}})", "\"services.gameCenter.logins\""},
        {R"({"gameCenter": {"logins": [{"playerId": "G:1"}]}})", "\"services.gameCenter.logins\""},
        {R"({"gameCenter": {"logins": [{"result": "authenticated", "playerId": 1}]}})",
         "\"services.gameCenter.logins\""},
    };
    // The cases cover a wrong container type, an unknown enum word, a wrong element type and a
    // login without "result".
    for (const auto& c : cases) {
        keel::Settings settings;
        std::string error;
        EXPECT_FALSE(load(c.services, &settings, &error)) << c.services;
        // The member is searched with its quotes, so "services.ads" does not match inside
        // "services.ads.loads".
        EXPECT_NE(error.find(c.member), std::string::npos) << c.services << ": " << error;
        // rfind with start position 0 can only match at index 0, so this tests that the error
        // begins with "settings file <path>: ".
        EXPECT_EQ(error.rfind("settings file " + path + ": ", 0), 0u) << error;
    }
}

} // namespace
