// The text-input box of a window test: a click opens it, the view is drawn
// green each frame (drawFrame) with 'ready' said at the third, and every
// text the box reports is said and kept in `reports` (box_reports.js).
require('box_reports.js');
var frames = 0;
jsb.onTouchStart = function () {
    jsb.showInputBox({defaultValue: '', maxLength: 10, multiple: false});
    console.log('box shown');
};

function drawFrame() {
    ++frames;
    clearView(200, 160, 0, 1, 0);
    if (frames === 3) {
        console.log('ready');
    }
}
