require('check.js');
require('webgl.js');
// Runs in a window under its own X server, in the C locale. The first run of
// the scripts opens a box and restarts them when it hears the first key. The
// second run starts with no box: a key reaches nothing and a click reaches
// the game, which opens a box of its own; a dead key and a letter typed into
// it give one accented letter. The window then closes with the box open.
var ls = sys.localStorage;
var run = ls.getItem('run') === null ? 1 : 2;
ls.setItem('run', '2');
var frames = 0;
var reports = [];
var opened = false;

jsb.onTextInput = function (event, text) {
    reports.push(event + ' ' + JSON.stringify(text));
    console.log('run ' + run + ' report ' + reports.length + ': ' + reports[reports.length - 1]);
    if (run === 1) {
        __restartVM();
    } else {
        checkEqual('only what was typed into the new box', reports.join(', '), 'input "\u00e9"');
        finish();
    }
};
jsb.onTouchStart = function () {
    if (run === 2 && !opened) {
        opened = true;
        jsb.showInputBox({defaultValue: '', maxLength: 10, multiple: false});
        console.log('run 2 box open');
    }
};

function gameTick() {
    ++frames;
    clearView(200, 160, 0, 1, 0);
    if (frames === 3) {
        if (run === 1) {
            jsb.showInputBox({defaultValue: 'left open', maxLength: 10, multiple: false});
        }
        console.log(run === 1 ? 'run 1 box open' : 'run 2 started');
    }
}
