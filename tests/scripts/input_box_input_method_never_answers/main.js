require('check.js');
require('webgl.js');
require('closing_box.js');
// Runs in a window with a small input method's server of the test driver's
// (named im) that commits "S<keycode>" for the first key press and hangs at
// the second: it runs on and answers nothing more. The key it never
// answered holds no later key for long: box 1 gets it, read by the
// locale's own input method, as it closes; box 2, opened after box 1
// closed, gets the keys typed into it through the locale's own input method
// once the server has left a request unanswered for a few seconds.
function gameTick() {
    drawFrame();
    if (reports.length === 4) {
        reports.push('done');
        checkEqual('what each box got', reports.slice(0, 4).join(', '), 'S38, S38b, c, cd');
        finish();
        close();
    }
}
