// Skeleton crowd bench game: `count` animated skeletons of one skeleton
// data drawn through the render flow every frame, as real-time animations,
// cached players or batched real-time animations (settings in
// crowd-settings.json, written by the bench). Each frame ends with a
// 1-pixel read-back so it is done when the next one starts. After the
// warm-up frames and after the measured ones the game holds ("crowd: hold
// warm|done") until the bench writes the file "release-warm|done", so the
// bench can read the process's counters at those points.
require('src/programs.js');
require('src/scene.js');

var settings = JSON.parse(jsb.fileUtils.getStringFromFile('crowd-settings.json'));
var count = settings.count;
var mode = settings.mode;  // "realtime", "cached" or "batched"
jsb.setPreferredFramesPerSecond(100000);  // no sleep between frames

var ratio = jsb.Device.getDevicePixelRatio();
var stage = createScene(programTemplates, window.innerWidth * ratio, window.innerHeight * ratio, 640,
                        [0.1, 0.1, 0.15, 1], count + 3);
var look = stage.blendedEffect('spine', {texture: {name: 'texture', type: 29, value: null}});

function holdUntilReleased(name) {
    console.log('crowd: hold ' + name);
    var release = jsb.fileUtils.fullPathForFilename('crowd-settings.json').replace(/crowd-settings\.json$/,
                                                                                   'release-' + name);
    var until = Date.now() + 60000;
    while (!jsb.fileUtils.isFileExist(release) && Date.now() < until) {
    }
}

var players = [];
jsb.loadImage('crowd.png', function (image) {
    var page = new gfx.Texture2D();
    page.init(stage.device, {width: image.width, height: image.height, glInternalFormat: image.glInternalFormat,
                             glFormat: image.glFormat, glType: image.glType, minFilter: 1, magFilter: 1,
                             wrapS: 33071, wrapT: 33071, images: [image.data]});
    var texture = new middleware.Texture2D();
    texture.setNativeTexture(page);
    texture.setPixelsWide(image.width);
    texture.setPixelsHigh(image.height);
    spine.initSkeletonData('crowd', jsb.fileUtils.getStringFromFile('crowd.json'),
                           jsb.fileUtils.getStringFromFile('crowd.atlas'), {'crowd.png': texture}, 1);
    // A grid over the view, a little wider than it, each skeleton a step
    // further into its animation than the one before.
    var columns = Math.ceil(Math.sqrt(count * 1.5));
    var rows = Math.ceil(count / columns);
    for (var i = 0; i < count; ++i) {
        var x = -480 + 960 * ((i % columns) + 0.5) / columns;
        var y = -320 + 640 * (Math.floor(i / columns) + 0.5) / rows;
        var node = stage.addNode('crowd' + i, x, y, stage.root);
        node._proxy.setAssembler(new renderer.CustomAssembler());
        var player;
        if (mode === 'cached') {
            player = new spine.SkeletonCacheAnimation('crowd', true);
            player.setAnimation(i % 2 ? 'b' : 'a', true);
        } else {
            player = new spine.SkeletonAnimation();
            spine.initSkeletonRenderer(player, 'crowd');
            player.setAnimation(0, i % 2 ? 'b' : 'a', true);
            player.update((i % 60) / 60);
            player.setBatchEnabled(mode === 'batched');
        }
        player.bindNodeProxy(node._proxy);
        player.setEffect(look.variant);
        players.push(player);
    }
});

var frames = 0;
var measured = -1;
var startedAt = 0;
var previous = 0;
var steps = [];
var pixel = new Uint8Array(4);
function gameTick() {
    if (players.length === 0) {
        return;  // the page is still loading
    }
    var now = performance.now();
    if (measured >= 0) {
        steps.push(now - previous);
    }
    previous = now;
    if (frames === settings.warmFrames) {
        holdUntilReleased('warm');
        measured = 0;
        startedAt = previous = performance.now();
    } else if (measured === settings.frames) {
        var elapsed = now - startedAt;
        steps.sort(function (a, b) { return a - b; });
        console.log('crowd: frames ' + measured + ' in ' + elapsed.toFixed(1) + ' ms, median ' +
                    steps[steps.length >> 1].toFixed(2) + ' ms');
        holdUntilReleased('done');
        close();
        return;
    }
    ++frames;
    if (measured >= 0) {
        ++measured;
    }
    // A fixed step: every run animates alike whatever its speed.
    stage.render(1 / 60);
    __gl.readPixels(0, 0, 1, 1, 6408, 5121, pixel);  // RGBA, UNSIGNED_BYTE
}
