// A chat over typed_box.js: a click opens a one-line box (40 long), and the
// game opens the next each time one completes, as a chat does for its next
// line. Each box says when it is shown ("box N shown").
require('typed_box.js');
var boxes = 0;
function openBox() {
    jsb.showInputBox({defaultValue: '', maxLength: 40, multiple: false, confirmType: 'done'});
    console.log('box ' + (++boxes) + ' shown');
}
jsb.onTouchStart = function () {
    if (boxes === 0) {
        openBox();
    }
};
var reported = jsb.onTextInput;
jsb.onTextInput = function (event, text) {
    reported(event, text);
    if (event === 'complete') {
        openBox();
    }
};
