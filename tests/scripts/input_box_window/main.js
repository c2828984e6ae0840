require('check.js');
require('webgl.js');
// Runs in a 300x200 window under its own X server; the steps (signals) type
// real keys, click and take pictures. The game clears blue and opens three
// one-line boxes, one after the other, logging every report it hears (with
// its number, so that the steps can wait for each one).
var reports = [];
var touches = 0;
var frames = 0;
var boxes = [
    // Typing, composed characters, editing keys, the cut at 5, the confirm
    // button that holds, a click that places the insertion point, Return.
    {defaultValue: '', maxLength: 5, multiple: false, confirmHold: true, confirmType: 'OK'},
    // The confirm button that closes.
    {defaultValue: 'hi', maxLength: 10, multiple: false, confirmHold: false, confirmType: 'OK'},
    // A click on the game outside the box.
    {defaultValue: '', maxLength: 10, multiple: false},
];
var next = 0;
var open = false;
var closedAtFrame = -1;

jsb.onTextInput = function (event, text) {
    reports.push(event + ' ' + JSON.stringify(text));
    console.log('report ' + reports.length + ': ' + event + ' ' + JSON.stringify(text));
    if (event === 'complete') {
        open = false;
        closedAtFrame = frames;
    }
};
jsb.onTouchStart = function () {
    ++touches;
    checkEqual('the box is closed when a touch reaches the game', next, boxes.length);
    checkEqual('reports', reports.join(', '), [
        'input "a"', 'input "ab"', 'input "ab\u00e9"', 'input "ab\u00e9\u00e6"', 'input "ab\u00e9"',
        'input "aXb\u00e9"', 'input "YaXb\u00e9"', 'input "YaXb\u00e9"', 'input "aXb\u00e9"', 'confirm "aXb\u00e9"',
        'input "qaXb\u00e9"', 'complete "qaXb\u00e9"',
        'confirm "hi"', 'complete "hi"',
        'input "z"', 'complete "z"',
    ].join(', '));
    checkEqual('one touch: the click that closed the box was none', touches, 1);
    finish();
    console.log('touched');
};

function gameTick() {
    ++frames;
    clearView(300, 200, 0, 0, 1);
    if (!open && next < boxes.length && frames >= 3) {
        jsb.showInputBox(boxes[next]);
        open = true;
        console.log('box ' + (++next) + ' open');
    }
    // Two frames drawn since the last box closed: the window shows the game alone.
    if (next === boxes.length && !open && frames === closedAtFrame + 2) {
        console.log('game alone');
    }
}
