require('check.js');
// Rewarded ads through the bridge, with the ad network's outcomes from
// settings.json: every result reaches window.IOSBridge.onRewardedResult.
var calls = [];
window.IOSBridge = {
    onRewardedResult: function (result) {
        calls.push(this === window.IOSBridge ? result : 'wrong this');
    }
};
var bridge = new JavaScriptObjCBridge();
function show() {
    return bridge.callStaticMethod('AdManagerIOS', 'showRewarded');
}

// The first load fails: the scripts hear of it without asking to show.
checkEqual('initializeAd returns nothing', bridge.callStaticMethod('AdManagerIOS', 'initializeAd'), undefined);

var steps = {
    10: function () {
        // Nothing loaded: "failed" and a load; the second request finds
        // that load still running.
        checkEqual('show returns nothing', show(), undefined);
        show();
    },
    20: function () {
        // Shown and rewarded; a second request while it is on screen fails
        // at once and leaves the reward alone.
        show();
        show();
    },
    30: show,   // closed before the reward
    40: show,   // the loaded object is no rewarded ad
    50: show,   // cannot be presented
    60: function () {
        checkEqual('results in order', calls.join(),
                   'failed,failed,failed,failed,success,cancel,failed,failed');
        // Without IOSBridge the next result goes nowhere, and nothing fails.
        delete window.IOSBridge;
        show();
    },
    70: function () {
        checkEqual('nothing more arrived', calls.length, 8);
        finish();
    }
};
var frame = 0;
function gameTick() {
    ++frame;
    if (steps[frame]) {
        steps[frame]();
    }
}
