// Image loads bench game: loads images with jsb.loadImage and drops each,
// as the settings in image-loads.json (written by the bench) say:
//   "burst":  `count` loads of the listed images, `inflight` at a time,
//             timed from the first to the last callback
//   "reload": one load a frame of the first image (a new one once the last
//             one arrived) for `count` frames, keeping only the newest
//   "trickle": a burst as above, then one load of the last image every 30
//             frames for `count` more frames (a game streaming icons
//             after its level's start)
// Prints "image loads: N in T ms" and ends.
var settings = JSON.parse(jsb.fileUtils.getStringFromFile('image-loads.json'));
jsb.setPreferredFramesPerSecond(settings.fps || 60);
var frame = 0, started = 0, done = 0, t0 = 0, kept = null, inflight = false;

function issue() {
    var count = settings.burst || settings.count;
    while (started < count && started - done < settings.inflight) {
        var name = settings.images[started % settings.images.length];
        started++;
        jsb.loadImage(name, function (img) {
            done++;
            if (img && img.data) img.data[0] = 1;
            if (settings.mode === 'burst' && done === settings.count) finish();
            issue();
        });
    }
}

function finish() {
    console.log('image loads: ' + done + ' in ' + (performance.now() - t0).toFixed(0) + ' ms');
    close();
}

function gameTick() {
    frame++;
    if (frame === 30) t0 = performance.now();
    if (frame < 30) return;
    if (settings.mode === 'burst') {
        if (frame === 30) issue();
    } else if (settings.mode === 'trickle') {
        if (frame === 30) issue();
        if (done >= settings.burst && frame % 30 === 0) {
            jsb.loadImage(settings.images[settings.images.length - 1], function () {});
        }
        if (frame % 60 === 0) jsb.garbageCollect();
        if (frame === 30 + settings.count) finish();
    } else if (frame < 30 + settings.count) {
        if (!inflight) {
            inflight = true;
            jsb.loadImage(settings.images[0], function (img) { inflight = false; done++; kept = img; });
        }
    } else if (frame === 30 + settings.count) {
        finish();
    }
}
