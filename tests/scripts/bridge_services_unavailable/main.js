require('check.js');
// Services that cannot serve: the store refuses payments (and the app has
// no receipt yet), and there is no view controller to show an ad from.
var calls = [];
window.IOSBridge = {
    onIAPResult: function (status, json) {
        calls.push(status + ' ' + json);
    },
    onRewardedResult: function (result) {
        calls.push(result);
    }
};
var bridge = new JavaScriptObjCBridge();
bridge.callStaticMethod('IAPManagerIOS', 'buyProduct:', 'gems_100');
bridge.callStaticMethod('IAPManagerIOS', 'buyProduct:', null);
checkEqual('refused purchases', calls.join('|'),
           'failed {"productId":"gems_100","receipt":"","platform":"ios"}|' +
           'failed {"productId":"","receipt":"","platform":"ios"}');
bridge.callStaticMethod('AdManagerIOS', 'initializeAd');

var frame = 0;
function gameTick() {
    ++frame;
    if (frame === 10 || frame === 20) {
        // The ad stays loaded and no new load starts: the next load would fail.
        bridge.callStaticMethod('AdManagerIOS', 'showRewarded');
    } else if (frame === 30) {
        checkEqual('ad results', calls.slice(2).join(), 'failed,failed');
        finish();
    }
}
