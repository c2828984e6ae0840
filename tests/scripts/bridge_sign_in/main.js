require('check.js');
// Player sign-in through the bridge, with the outcomes of settings.json:
// each one reaches window.IOSBridge.onLoginResult(success, playerId) of the
// scripts that asked.
var calls = [];
var injected = false;
window.IOSBridge = {
    onLoginResult: function (success, playerId) {
        calls.push(typeof success + ' ' + success + ' ' + JSON.stringify(playerId));
    }
};
var bridge = new JavaScriptObjCBridge();
function appController(method) {
    return bridge.callStaticMethod.apply(bridge, ['AppController', method].concat([].slice.call(arguments, 1)));
}

var frame = 0;
if (sys.localStorage.getItem('restarted') === null) {
    // A sign-in asked for by scripts that are restarted before it ends
    // reports to nobody.
    sys.localStorage.setItem('restarted', 'yes');
    window.gameTick = function () {
        if (++frame === 2) {
            __restartVM();
            appController('loginGameCenter');
        }
    };
} else {
    checkEqual('loginGameCenter returns nothing', appController('loginGameCenter'), undefined);
    window.gameTick = function () {
        ++frame;
        if (frame === 10 || frame === 20) {
            appController('loginGameCenter');
        } else if (frame === 25) {
            appController('sendGCLoginResult:playerId:', true, 'direct');
            // Only the registered class methods are there: no instance
            // method, no class outside the registry.
            checkEqual('an instance method', appController('applicationWillTerminate:', null), undefined);
            checkEqual('a class outside the registry', bridge.callStaticMethod('NSFileManager', 'defaultManager'),
                       undefined);
        } else if (frame === 30) {
            checkEqual('results in order', calls.join('|'),
                       'boolean false ""|boolean true "G:12\'); injected = true; (\'"|boolean false ""|' +
                       'boolean true "direct"');
            checkEqual('the player id stays data', injected, false);
            finish();
        }
    };
}
