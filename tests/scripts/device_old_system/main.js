require('check.js');
// Before version 11 a system has no safe area.
var D = jsb.Device;
var edge = D.getSafeAreaEdge();
checkEqual('no safe area below version 11', [edge.x, edge.y, edge.z, edge.w].join(), '0,0,0,0');
checkEqual('dpi of a phone at scale 3', D.getDPI(), 489);
checkEqual('no network', D.getNetworkType(), 0);
checkEqual('upright by default', D.getDeviceRotation(), 0);

var finished = false;
function gameTick() {
    if (!finished) {
        finished = true;
        finish();
    }
}
