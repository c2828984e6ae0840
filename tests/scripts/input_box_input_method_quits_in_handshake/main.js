require('check.js');
require('webgl.js');
// Runs in a window whose user names an input method's server that exits
// when keel first asks it anything, as a server that crashes while a client
// connects. The box opens, which reaches for the server; the game goes on,
// and keys type through the locale's own input method.
var frames = 0;
var reports = [];
jsb.onTextInput = function (event, text) {
    reports.push(text);
    console.log('report ' + reports.length + ': ' + event + ' ' + JSON.stringify(text));
};
jsb.onTouchStart = function () {
    jsb.showInputBox({defaultValue: '', maxLength: 10, multiple: false});
    console.log('box shown');
};

function gameTick() {
    ++frames;
    clearView(200, 160, 0, 1, 0);
    if (frames === 3) {
        console.log('ready');
    }
    if (reports.length === 2) {
        reports.push('done');
        checkEqual('typed after the server went', reports.slice(0, 2).join(', '), 'a, ab');
        finish();
        close();
    }
}
