
// Added by run_sample_test.sh at the end of the sample's main.js: the game's
// clock steps 1/60 s a frame, so what a frame shows does not depend on the
// machine's speed, and the game ends once its two images (loaded off the
// main thread) are drawn, at frame 60 at the earliest.
(function () {
    var sampleTick = gameTick;
    var ticks = 0;
    gameTick = function () {
        ++ticks;
        sampleTick(ticks * 1000 / 60);
        if (ticks >= 60 && logo !== null && hero !== null) {
            close();
        }
    };
})();
