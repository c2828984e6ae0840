// The text-input box of a window test: a click opens it (at most
// `boxMaxLength` long, 10 unless the test sets it), the view is drawn green
// each frame (drawFrame) with 'ready' said at the third, and every text the
// box reports is said and kept in `reports` (box_reports.js).
// `boxShown` tells a pause of the test from the one of a window not focused
// yet.
require('box_reports.js');
var frames = 0;
var boxMaxLength = 10;
var boxShown = false;
jsb.onTouchStart = function () {
    jsb.showInputBox({defaultValue: '', maxLength: boxMaxLength, multiple: false});
    boxShown = true;
    console.log('box shown');
};

function drawFrame() {
    ++frames;
    clearView(200, 160, 0, 1, 0);
    if (frames === 3) {
        console.log('ready');
    }
}
