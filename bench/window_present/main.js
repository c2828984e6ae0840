// Frames as fast as keel presents them, each a different colour over the
// whole view; prints the mean frame time of 60 frames after 30 warm ones,
// then ends.
var gl = __gl;
var FRAMEBUFFER = 36160;
var COLOR_BUFFER_BIT = 16384;
jsb.setPreferredFramesPerSecond(1000);
var frames = 0;
var start = 0;
function gameTick() {
    ++frames;
    gl.bindFramebuffer(FRAMEBUFFER, null);
    gl.clearColor(frames % 2, 0.5, 1 - frames % 2, 1);
    gl.clear(COLOR_BUFFER_BIT);
    if (frames === 30) {
        start = performance.now();
    }
    if (frames === 90) {
        console.log('frame time ' + ((performance.now() - start) / 60).toFixed(2) + ' ms');
        close();
    }
}
