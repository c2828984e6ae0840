#pragma once

// The "services" member of the settings file: the outcomes of the sandbox
// providers.
//
// "services": {
//   "ads": {"loads": ["loaded" | "failed" | "notRewarded", ...],
//           "shows": ["rewarded" | "closed" | "presentFailed", ...],
//           "rootViewController": true},
//   "store": {"canMakePayments": true,
//             "products": {"PRODUCT_ID": "purchased" | "cancelled" | "failed" | "deferred"},
//             "restorable": ["PRODUCT_ID", ...], "pending": ["PRODUCT_ID", ...],
//             "receipt": "the receipt's text"},
//   "gameCenter": {"logins": [{"result": "authenticated", "playerId": "G:1"},
//                             {"result": "notAuthenticated"},
//                             {"result": "error", "error": "why"}]}
// }
// Each list gives one outcome per request in turn, the last one repeating.

#include <rapidjson/document.h>

#include <string>

#include "platform/linux/services/ServiceSandboxes.h"

namespace keel {

// False with a reason when a member has the wrong form.
bool parseServiceSettings(const rapidjson::Value& services, ServiceSandboxSettings* settings, std::string* error);

} // namespace keel
