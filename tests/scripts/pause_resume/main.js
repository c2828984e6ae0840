require('check.js');
var events = [];
jsb.onPause = function () {
    console.log('onPause');
    events.push('pause');
};
jsb.onResume = function () {
    console.log('onResume');
    events.push('resume');
};
var frames = 0;
function gameTick() {
    if (++frames === 8) {
        checkEqual('pause then resume reached the script', events.join(), 'pause,resume');
        finish();
    }
}
