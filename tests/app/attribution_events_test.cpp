// The attribution events the scripts send through IAPManagerIOS: what the
// attribution provider records, and that the token never reaches the log.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/IAPManagerIOS.h"
#include "platform/linux/services/PlatformServices.h"

namespace {

using keel::AttributionSandbox;
using keel::IAPManagerIOS;

// Only compared with tokenEquals and searched for in the captured log, which must not contain it.
constexpr const char* kToken = "0badc0de0badc0de0badc0de0badc0de";

class AttributionEvents : public testing::Test {
protected:
    // Each test starts the attribution service again and drops earlier events, so the events it
    // sees are only its own.
    void SetUp() override {
        AttributionSandbox::instance().start("corvidmarch", kToken);
        AttributionSandbox::instance().clearEvents();
    }
};

// A sign-up event is sent only for "sign_up" with surrounding whitespace trimmed. Other spellings,
// letter case, extra words, an empty name or no name at all send nothing.
TEST_F(AttributionEvents, OnlyATrimmedSignUpIsSent) {
    const struct {
        std::optional<std::string> name;
        bool sent;
    } cases[] = {
        {std::string(" sign_up\n"), true}, {std::string("\tsign_up\r\n"), true}, {std::string("sign_up"), true},
        {std::string("signup"), false},    {std::string("SIGN_UP"), false},       {std::string("sign_up x"), false},
        {std::string(""), false},          {std::nullopt, false},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the size check counts only this case's event.
        AttributionSandbox::instance().clearEvents();
        IAPManagerIOS::sendAirbridgeEvent(c.name);
        const auto& events = AttributionSandbox::instance().events();
        // "(nil)" labels the case that has no name.
        ASSERT_EQ(events.size(), c.sent ? 1u : 0u) << c.name.value_or("(nil)");
        if (c.sent) {
            EXPECT_EQ(events[0].category, "airbridge.user.signup");
            EXPECT_EQ(events[0].semanticAttributes, "{}");
            EXPECT_EQ(events[0].customAttributes, "{}");
        }
    }
}

TEST_F(AttributionEvents, OrderCompletedCarriesTheProductAndNeverTheToken) {
    testing::internal::CaptureStdout();
    // The price is one more than a double can hold exactly. The event therefore shows it rounded
    // to 9007199254740992.0, while the log line keeps the integer 9007199254740993.
    IAPManagerIOS::sendAirbridgePurchase(std::string("o-\"1\""), std::string("gems_100"), std::nullopt,
                                         9007199254740993);
    const std::string log = testing::internal::GetCapturedStdout();
    const auto& events = AttributionSandbox::instance().events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].category, "airbridge.ecommerce.order.completed");
    // A missing name is empty; texts are JSON-escaped; the price is a double.
    EXPECT_EQ(events[0].semanticAttributes,
              R"({"value":9007199254740992.0,"transactionID":"o-\"1\"","currency":"KRW","inAppPurchased":true,)"
              R"("products":[{"productID":"gems_100","name":"","price":9007199254740992.0,"quantity":1,)"
              R"("currency":"KRW"}]})");
    EXPECT_NE(log.find("[Airbridge][iOS] ORDER_COMPLETED logged. orderId=o-\"1\", pid=gems_100, name=, "
                       "price=9007199254740993, currency=KRW\n"),
              std::string::npos)
        << log;
    // The token must not appear anywhere in the log, even though the purchase was sent with the
    // service started on it.
    EXPECT_EQ(log.find(kToken), std::string::npos);
    // The token is still the one the service was started with.
    EXPECT_TRUE(AttributionSandbox::instance().tokenEquals(kToken));
}

} // namespace
