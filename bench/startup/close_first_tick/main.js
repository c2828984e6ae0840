// Start-up bench game: nothing to draw, it ends in its first tick.
function holdForMemorySample() {
    // The bench puts "hold" beside this file when it reads the memory of
    // the first tick: wait (at most ten seconds) until it writes "release".
    var files = jsb.fileUtils;
    if (!files.isFileExist('hold')) {
        return;
    }
    var release = files.fullPathForFilename('hold').replace(/hold$/, 'release');
    var until = Date.now() + 10000;
    while (!files.isFileExist(release) && Date.now() < until) {
    }
}

function gameTick() {
    // The bench takes the time of the first tick from this line.
    console.log('bench: first tick at ' + Date.now());
    holdForMemorySample();
    close();
}
