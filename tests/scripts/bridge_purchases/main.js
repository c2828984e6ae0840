require('check.js');
// Purchases and attribution events through the bridge, with the store's
// outcomes from settings.json: every purchase result reaches
// window.IOSBridge.onIAPResult(status, json).
var calls = [];
var jsons = [];
var handler = {
    onIAPResult: function (status, json) {
        jsons.push(json);
        calls.push(status + ':' + JSON.parse(json).productId);
    }
};
window.IOSBridge = handler;
var bridge = new JavaScriptObjCBridge();
function iap(method) {
    return bridge.callStaticMethod.apply(bridge, ['IAPManagerIOS', method].concat([].slice.call(arguments, 1)));
}

// The purchase paid in an earlier session waits: nothing is reported.
checkEqual('initializeIAP returns nothing', iap('initializeIAP'), undefined);

var steps = {
    5: function () {
        iap('buyProduct:', '');
        iap('buyProduct:', undefined);
    },
    10: function () {
        iap('buyProduct:', 'gems_100');
    },
    20: function () {
        checkEqual('refusals and the purchase', calls.join('|'), 'failed:|failed:|success:gems_100');
        checkEqual('the report of a purchase', jsons[2],
                   '{"productId":"gems_100","receipt":"a2VlbCBzYW5kYm94IHJlY2VpcHQ=","platform":"ios"}');
        iap('sendAirbridgePurchase:productId:productName:price:', 'order-1', 'gems_100', '100 Gems', 1200);
        iap('sendAirbridgeEvent:', ' sign_up\n');
        iap('sendAirbridgeEvent:', 'signup');
        iap('sendAirbridgeEvent:', 7);
        iap('buyProduct:', 'gems_500');
        iap('buyProduct:', 'gems_900');
        iap('buyProduct:', 'unknown_item');
        iap('buyProduct:', 'slow');
    },
    30: function () {
        iap('restorePurchases');
    },
    40: function () {
        iap('restorePendingConsumables');
    },
    50: function () {
        iap('restorePendingConsumables');
    },
    60: function () {
        iap('buyProduct:', 'quote"d');
        iap('buyProduct:', "it's\nodd");
    },
    70: function () {
        // A success that reaches no handler is not finished...
        window.IOSBridge = {};
        iap('buyProduct:', 'gems_100');
    },
    80: function () {
        // ...so the scripts get it when they ask for pending purchases.
        window.IOSBridge = handler;
        iap('restorePendingConsumables');
    },
    90: function () {
        checkEqual('results in order', calls.join('|'),
                   'failed:|failed:|success:gems_100|cancel:gems_500|failed:gems_900|failed:unknown_item|' +
                   'restored:remove_ads|success:gems_50|no_restore:|success:quote"d|success:it\'s\nodd|' +
                   'success:gems_100');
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
