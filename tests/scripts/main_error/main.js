require('check.js');
var frames = 0;
function gameTick() {
    if (++frames === 3) {
        check('frames go on after main.js failed', true);
        finish();
    }
}
throw new Error('boom');
