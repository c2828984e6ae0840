#pragma once

// A local stand-in for the platform's player sign-in: installing an
// authentication handler starts a sign-in, whose outcome (signed in with a
// player id, not signed in, or an error) comes from the settings or a test,
// and reaches the handler on the main thread a loop turn later. Every
// request is recorded.

#include <functional>
#include <string>
#include <vector>

namespace keel {

class GameCenterSandbox {
public:
    struct Login {
        enum class Result { Authenticated, NotAuthenticated, Error };
        Result result = Result::Authenticated;
        std::string playerId;
        std::string error;
    };
    struct Config {
        // The outcome of each sign-in in turn; the last one repeats. Empty:
        // not signed in.
        std::vector<Login> logins;
    };
    // (error, or empty; whether the local player is authenticated; its id)
    using AuthenticateHandler =
        std::function<void(const std::string& error, bool authenticated, const std::string& playerId)>;

    static GameCenterSandbox& instance();

    void configure(const Config& config);

    // Installs the handler (replacing the one before) and signs in.
    void setAuthenticateHandler(AuthenticateHandler handler);
    // Signs in again with the installed handler, as the platform does when
    // the player's state changes.
    void authenticateAgain();

    bool isAuthenticated() const { return _authenticated; }
    const std::string& playerId() const { return _playerId; }

    // What was asked, in order: "authenticate".
    const std::vector<std::string>& requests() const { return _requests; }

private:
    GameCenterSandbox() = default;

    Config _config;
    size_t _loginsMade = 0;
    AuthenticateHandler _handler;
    bool _authenticated = false;
    std::string _playerId;
    std::vector<std::string> _requests;
};

} // namespace keel
