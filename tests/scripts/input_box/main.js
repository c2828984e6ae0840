require('check.js');
// A scripted keyboard (settings.json) types into the boxes this game opens,
// one box after the other; the game records every report.
var reports = [];
var touches = 0;
var open = false;
jsb.onTextInput = function (event, text) {
    reports.push(event + ':' + JSON.stringify(text));
    if (event === 'complete') {
        open = false;
    }
};
jsb.onTouchStart = function () { ++touches; };

var boxes = [
    // An emoji that would cross the limit is cut whole; the cut text is reported.
    {defaultValue: '', maxLength: 5, multiple: false, confirmHold: true},
    {defaultValue: '', maxLength: 10, multiple: false, confirmHold: false, confirmType: 'go'},
    {defaultValue: '', maxLength: 10, multiple: false, inputType: 'password'},
    {defaultValue: '', maxLength: 3, multiple: true},
    'show and hide',
    {defaultValue: '', maxLength: 10, multiple: false},
];
var next = 0;
var frames = 0;
var finished = false;

function gameTick() {
    ++frames;
    if (finished) {
        return;
    }
    if (!open && next < boxes.length) {
        var box = boxes[next++];
        if (box === 'show and hide') {
            jsb.showInputBox({defaultValue: 'x', maxLength: 10, multiple: false});
            jsb.hideInputBox();
        } else {
            jsb.showInputBox(box);
            open = true;
        }
        return;
    }
    if ((!open && next === boxes.length) || frames === 19) {
        checkEqual('reports', reports.join(' '), [
            'input:"abcd"', 'input:"abcd"', 'input:"abcde"', 'input:"abcde"', 'confirm:"abcde"', 'complete:"abcde"',
            'input:"かな"', 'confirm:"かな"', 'complete:"かな"',
            'input:"secret"', 'complete:"secret"',
            'input:"ab"', 'input:"ab\\n"', 'complete:"ab\\n"',
            'input:"z"', 'complete:"z"',
        ].join(' '));
        checkEqual('a tap that closes the box is not a touch', touches, 0);
        finish();
        finished = true;
    }
}
