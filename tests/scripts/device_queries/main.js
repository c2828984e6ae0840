require('check.js');
// The device values of settings.json as the scripts see them.
var D = jsb.Device;
checkEqual('pixel ratio', D.getDevicePixelRatio(), 2);
checkEqual('dpi of a pad at scale 2', D.getDPI(), 264);
checkEqual('rotation', D.getDeviceRotation(), 1);
checkEqual('model', D.getDeviceModel(), 'iPad13,4');
checkEqual('battery', D.getBatteryLevel(), 0.75);
checkEqual('network', D.getNetworkType(), 2);
var edge = D.getSafeAreaEdge();
checkEqual('safe area', [edge.x, edge.y, edge.z, edge.w].join(), '20,0,20,0');
check('a new safe-area object each call', edge !== D.getSafeAreaEdge());
checkEqual('platform', __getPlatform(), 5);

var motion = D.getDeviceMotionValue();
checkEqual('no motion before it is switched on', motion.join(), '0,0,0,0,0,0,0,0,0');
D.setAccelerometerInterval(0.05);
D.setAccelerometerEnabled(true);
D.getDeviceMotionValue();
function round(values) {
    return values.map(function (v) { return Math.round(v * 1000) / 1000; }).join();
}
checkEqual('motion in m/s2 and degrees per second', round(motion), '4.903,0,0,4.903,-9.807,0,0,0,57.296');
check('one motion array', motion === D.getDeviceMotionValue());
D.setKeepScreenOn(true);
checkEqual('vibrate returns nothing', D.vibrate(0.5), undefined);

var finished = false;
function gameTick() {
    if (!finished) {
        finished = true;
        finish();
    }
}
