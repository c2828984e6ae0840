require('check.js');
// A device with an accelerometer and no device motion: only the three
// values with gravity are filled.
var D = jsb.Device;
D.setAccelerometerEnabled(true);
var motion = D.getDeviceMotionValue().map(function (v) { return Math.round(v * 1000) / 1000; });
checkEqual('accelerometer only', motion.join(), '0,0,0,0,4.903,-9.807,0,0,0');
D.setAccelerometerEnabled(false);
checkEqual('the last reading stays after switching off', D.getDeviceMotionValue()[5].toFixed(3), '-9.807');

var finished = false;
function gameTick() {
    if (!finished) {
        finished = true;
        finish();
    }
}
