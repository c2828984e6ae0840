require('check.js');
require('webgl.js');
// Runs in a window with a small input method's server of the test driver's
// (named im) that composes: it holds the text of each key press until the
// next key press, or until its box loses focus, then commits it. A click
// opens box 1; once a box reports text, the game closes it and opens box 2
// in the same frame. What box 1's server committed as it lost focus goes to
// no box: box 2 gets the text of its own keys alone. A server started again
// under the name commits each key late (after its request's reply): box 2
// gets those answers, in order.
var frames = 0;
var boxes = 0;
var reports = [];
var nextBox = false;
jsb.onTextInput = function (event, text) {
    reports.push(text);
    console.log('report ' + reports.length + ': box ' + boxes + ' ' + JSON.stringify(text));
    nextBox = boxes === 1;
};
function openBox() {
    jsb.showInputBox({defaultValue: '', maxLength: 10, multiple: false});
    console.log('box ' + (++boxes) + ' shown');
}
jsb.onTouchStart = function () {
    if (boxes === 0) {
        openBox();
    }
};

function gameTick() {
    ++frames;
    clearView(200, 160, 0, 1, 0);
    if (frames === 3) {
        console.log('ready');
    }
    if (nextBox) {
        nextBox = false;
        jsb.hideInputBox();
        openBox();
    }
    if (reports.length === 4) {
        reports.push('done');
        checkEqual('what each box got', reports.slice(0, 4).join(', '), 'S38, S54, S54S26, S54S26S41');
        finish();
        close();
    }
}
