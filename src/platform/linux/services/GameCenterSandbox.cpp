#include "platform/linux/services/GameCenterSandbox.h"

#include "platform/linux/RunLoop.h"

namespace keel {

GameCenterSandbox& GameCenterSandbox::instance() {
    static GameCenterSandbox sandbox;
    return sandbox;
}

void GameCenterSandbox::configure(const Config& config) {
    _config = config;
    _loginsMade = 0;
    _authenticated = false;
    _playerId.clear();
    _requests.clear();
}

void GameCenterSandbox::setAuthenticateHandler(AuthenticateHandler handler) {
    _handler = std::move(handler);
    authenticateAgain();
}

void GameCenterSandbox::authenticateAgain() {
    if (!_handler) {
        return;
    }
    _requests.push_back("authenticate");
    Login login;
    login.result = Login::Result::NotAuthenticated;
    // With no logins configured, every sign-in reports not signed in, with no error.
    if (!_config.logins.empty()) {
        login = _loginsMade < _config.logins.size() ? _config.logins[_loginsMade] : _config.logins.back();
    }
    ++_loginsMade;
    // The handler of this sign-in, even when another is installed meanwhile.
    RunLoop::main().dispatchAsync([this, handler = _handler, login] {
        _authenticated = login.result == Login::Result::Authenticated;
        _playerId = _authenticated ? login.playerId : std::string();
        // An Error outcome with no configured text still reports a non-empty error, so the handler
        // can tell it apart from a plain not signed in.
        const std::string error =
            login.result == Login::Result::Error ? (login.error.empty() ? "authentication failed" : login.error)
                                                 : std::string();
        handler(error, _authenticated, _playerId);
    });
}

} // namespace keel
