// A gameTick that never returns: one SIGTERM still ends the app, once the
// grace period has passed without the loop answering.
var frames = 0;
function gameTick() {
    if (++frames === 3) {
        console.log('stuck in gameTick');
        for (;;) {
        }
    }
}
