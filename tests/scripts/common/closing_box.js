// The text-input box of a window test that pauses: a click opens it (box N
// shown), the game's pause closes it (box closed), its resume is said; the
// view is drawn green each frame (drawFrame) with 'ready' said at the
// third, and every text the box reports is said and kept in `reports`
// (box_reports.js).
require('box_reports.js');
var frames = 0;
var shown = false;
var boxes = 0;
jsb.onTouchStart = function () {
    shown = true;
    jsb.showInputBox({defaultValue: '', maxLength: 10, multiple: false});
    console.log('box ' + (++boxes) + ' shown');
};
jsb.onPause = function () {
    // Focus moves at start-up too, before any box.
    if (!shown) {
        return;
    }
    shown = false;
    jsb.hideInputBox();
    console.log('box closed');
};
jsb.onResume = function () { console.log('resumed'); };

function drawFrame() {
    ++frames;
    clearView(200, 160, 0, 1, 0);
    if (frames === 3) {
        console.log('ready');
    }
}
