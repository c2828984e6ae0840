// Image loads bench game: loads images with jsb.loadImage and drops each,
// as the settings in image-loads.json (written by the bench) say:
//   "burst":  `count` loads of the listed images, `inflight` at a time,
//             timed from the first to the last callback; each image is
//             loaded `repeat` times in a row (1 by default); with `keep`,
//             each image's data is kept until the next image arrives
//   "reload": one load a frame of the first image (a new one once the last
//             one arrived) for `count` frames, keeping only the newest
//   "trickle": a burst of `burst` loads as above, then one load every 30
//             frames for `count` more frames, of the images in `trickle`
//             in turn (a game streaming icons, or more of its level's
//             images, after the level's start); "MARK trickle" is printed
//             when the burst is done; with `collect`, a full collection
//             every `collect` frames
// Prints "MARK loads" when the loads start, "image loads: N in T ms" and ends.
var settings = JSON.parse(jsb.fileUtils.getStringFromFile('image-loads.json'));
jsb.setPreferredFramesPerSecond(settings.fps || 60);
var frame = 0, started = 0, done = 0, t0 = 0, kept = null, inflight = false, trickleFrom = 0, trickled = 0;

function issue() {
    var count = settings.burst || settings.count;
    while (started < count && started - done < settings.inflight) {
        var name = settings.images[Math.floor(started / (settings.repeat || 1)) % settings.images.length];
        started++;
        jsb.loadImage(name, function (img) {
            done++;
            if (img && img.data) img.data[0] = 1;
            else console.log('failed load');
            if (settings.keep) kept = img.data;
            if (settings.mode === 'burst' && done === settings.count) finish();
            if (settings.mode === 'trickle' && done === settings.burst) {
                console.log('MARK trickle');
                trickleFrom = frame;
            }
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
    if (frame === 30) {
        t0 = performance.now();
        console.log('MARK loads');
    }
    if (frame < 30) return;
    if (settings.mode === 'burst') {
        if (frame === 30) issue();
    } else if (settings.mode === 'trickle') {
        if (frame === 30) issue();
        if (trickleFrom > 0) {
            if ((frame - trickleFrom) % 30 === 0) {
                var name = settings.trickle[trickled++ % settings.trickle.length];
                jsb.loadImage(name, function () { done++; });
            }
            if (frame === trickleFrom + settings.count) finish();
        }
        if (settings.collect && frame % settings.collect === 0) jsb.garbageCollect();
    } else if (frame < 30 + settings.count) {
        if (!inflight) {
            inflight = true;
            jsb.loadImage(settings.images[0], function (img) { inflight = false; done++; kept = img; });
        }
    } else if (frame === 30 + settings.count) {
        finish();
    }
}
