// The bundled sample game: it reports what the runtime tells it and draws,
// through Keel's native renderer, the image keel.png as a sprite circling
// the middle, the label "Keel", a particle fountain and a waving skeleton. The renderer
// plumbing is in src/scene.js, the GLSL programs in src/programs.js; each
// frame, gameTick moves the sprite and lets the render flow draw it all.
// Run it with tools/run.sh.
require('src/programs.js');
require('src/scene.js');

var frames = 0;
var lastReport = 0;

console.log('sample game: view ' + window.innerWidth + 'x' + window.innerHeight +
            ', platform ' + __getPlatform() + ' (' + __getOS() + ' ' + __getOSVersion() + ')' +
            ', language ' + __getCurrentLanguage() + ' (' + __getCurrentLanguageCode() + ')');

jsb.onResize = function (size) {
    // The camera keeps showing the same height of the world at any size.
    console.log('sample game: resized to ' + size.width + 'x' + size.height + ' pixels');
};
jsb.onPause = function () {
    console.log('sample game: paused after ' + frames + ' frames');
};
jsb.onResume = function () {
    console.log('sample game: resumed');
};
jsb.onTouchStart = function (touches) {
    console.log('sample game: touch at ' + touches[0].clientX + ',' + touches[0].clientY);
};

// The world is 640 units high, whatever the view's pixels; (0, 0) is the middle.
var ratio = jsb.Device.getDevicePixelRatio();
var stage = createScene(programTemplates, window.innerWidth * ratio, window.innerHeight * ratio, 640,
                        [0.11, 0.13, 0.2, 1], 8);

// --- the sprite: keel.png on a quad, drawn by a sprite assembler ---

// Sprite vertices: position and texture coordinate as floats, colour as bytes.
var spriteFormat = new gfx.VertexFormatNative([
    {name: 'a_position', type: 5126, num: 2},
    {name: 'a_uv0', type: 5126, num: 2},
    {name: 'a_color', type: 5121, num: 4, normalize: true}
]);

// A `side` x `side` quad centred on its node, showing `texture` untinted.
function addSprite(name, texture, side) {
    var look = stage.blendedEffect('sprite', {texture: {name: 'texture', type: 29, value: null}});
    look.effect.setProperty('texture', texture, -1, false);
    var node = stage.addNode(name, 0, 0, stage.root);
    // Four vertices of 5 words; the assembler writes the positions each time
    // the node moves, the script gives the rest once.
    var bytes = new ArrayBuffer(4 * 20);
    var floats = new Float32Array(bytes);
    var colors = new Uint8Array(bytes);
    var uvs = [0, 0, 1, 0, 0, 1, 1, 1];
    for (var v = 0; v < 4; ++v) {
        floats.set(uvs.slice(v * 2, v * 2 + 2), v * 5 + 2);
        colors.set([255, 255, 255, 255], v * 20 + 16);
    }
    var data = new renderer.RenderDataList();
    data.updateMesh(0, floats, new Uint16Array([0, 1, 2, 1, 3, 2]));
    var sprite = new renderer.SimpleSprite2D();
    sprite.setVertexFormat(spriteFormat);
    sprite.setRenderDataList(data);
    sprite.updateEffect(0, look.variant);
    sprite.setLocalData(new Float32Array([-side / 2, -side / 2, side / 2, side / 2]));  // left, bottom, right, top
    sprite.setDirty(new Uint32Array([2]));  // the vertices need their positions
    node._proxy.setAssembler(sprite);
    node.assembler = sprite;  // the node keeps what draws it
    return node;
}

var logo = null;
jsb.loadImage('keel.png', function (image) {
    if (!image || !image.data) {
        console.log('sample game: keel.png did not load');
        return;
    }
    var texture = new gfx.Texture2D();
    // Image rows come top first; flipY puts the first row at the top of the quad.
    texture.init(stage.device, {width: image.width, height: image.height, glInternalFormat: image.glInternalFormat,
                                glFormat: image.glFormat, glType: image.glType, flipY: true, images: [image.data]});
    logo = addSprite('logo', texture, 160);
    console.log('sample game: keel.png is ' + image.width + 'x' + image.height);
});

// --- the label: text laid out and drawn natively from a system font ---

// A game ships its font in its folder; the sample uses one the system has.
var FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';

var titleNode = stage.addNode('title', 0, 250, stage.root);
titleNode._proxy.setAssembler(new renderer.CustomAssembler());
// The label tells its component's node how large the text came out.
var title = new jsb.LabelRenderer();
title.init({node: {setContentSize: function () {}}});
// Settings go into two shared blocks at the offsets the class publishes.
var cfg = new DataView(title._cfg);
var layout = new DataView(title._layout);
var fields = jsb.LabelRenderer._layoutFields;
cfg.setFloat32(jsb.LabelRenderer._cfgFields.fontSize.offset, 96, true);
layout.setFloat32(fields.lineHeight.offset, 110, true);
layout.setFloat32(fields.anchorX.offset, 0.5, true);  // centred on the node
layout.setFloat32(fields.anchorY.offset, 0.5, true);
layout.setInt8(fields.halign.offset, 1);
layout.setInt8(fields.valign.offset, 1);
layout.setUint32(fields.color.offset, 0xFFFFFFFF, true);  // R, G, B, A in memory order: white
layout.setInt32(fields.shadowBlur.offset, -1, true);     // no shadow
title.string = 'Keel';
title.fontPath = FONT;
title.bindNodeProxy(titleNode._proxy);
title.setEffect(stage.blendedEffect('label').variant);

// --- the particle fountain: simulated and drawn natively ---

var fountainNode = stage.addNode('fountain', 0, -290, stage.root);
fountainNode._proxy.setAssembler(new renderer.CustomAssembler());
var fountain = new middleware.ParticleSimulator();
fountain.bindNodeProxy(fountainNode._proxy);
fountain.setEffect(stage.blendedEffect('particle').variant);
fountain.updateUVs([0, 1, 1, 1, 0, 0, 1, 0]);  // texture corners of each quad; the program draws a dot
// Gravity mode: shot upwards (90 degrees) in a narrow cone, pulled back down.
fountain.emitterMode = 0;
fountain.positionType = 0;  // particles stay where they were emitted if the node moves
fountain.emissionRate = 120;
fountain.totalParticles = 240;
fountain.life = 1.6;
fountain.lifeVar = 0.2;
fountain.angle = 90;
fountain.angleVar = 12;
fountain.speed = 500;
fountain.speedVar = 40;
fountain.setGravity(0, -650, 0);
fountain.setPosVar(6, 0, 0);
fountain.startSize = 22;
fountain.startSizeVar = 6;
fountain.endSize = 8;
// Light blue drops that fade out as they fall.
fountain.setStartColor(140, 210, 255, 255);
fountain.setStartColorVar(40, 30, 0, 0);
fountain.setEndColor(60, 120, 255, 0);
fountain.setEndColorVar(0, 0, 0, 0);
fountain.onEnable();  // the middleware manager now runs it in every frame's render
fountain.reset();

// --- the skeleton: a small character of our own, posed and drawn natively ---

// spine/hero.json and spine/hero.atlas are handed to the native side as
// text, with the atlas page hero.png as a texture of the scripts' own; the
// skeleton data is loaded once under its uuid and shown by a skeleton
// animation at the node, which the middleware manager advances and draws in
// every frame's render.
var heroNode = stage.addNode('hero', -380, -230, stage.root);
heroNode._proxy.setAssembler(new renderer.CustomAssembler());
var heroLook = stage.blendedEffect('spine', {texture: {name: 'texture', type: 29, value: null}});
var hero = null;
jsb.loadImage('spine/hero.png', function (image) {
    if (!image || !image.data) {
        console.log('sample game: spine/hero.png did not load');
        return;
    }
    // Image rows come top first, as the atlas counts them: no flip.
    var page = new gfx.Texture2D();
    page.init(stage.device, {width: image.width, height: image.height, glInternalFormat: image.glInternalFormat,
                             glFormat: image.glFormat, glType: image.glType, minFilter: 1, magFilter: 1,
                             wrapS: 33071, wrapT: 33071, images: [image.data]});
    var texture = new middleware.Texture2D();
    texture.setNativeTexture(page);
    texture.setPixelsWide(image.width);
    texture.setPixelsHigh(image.height);
    var data = spine.initSkeletonData('hero', jsb.fileUtils.getStringFromFile('spine/hero.json'),
                                      jsb.fileUtils.getStringFromFile('spine/hero.atlas'), {'hero.png': texture}, 1);
    if (!data) {
        console.log('sample game: the skeleton did not load');
        return;
    }
    // The page goes with the data: the data manager says which textures
    // the data used once nothing shows it any more.
    spine.SkeletonDataMgr.getInstance().setDestroyCallback(function (textureIndex) {
        console.log('sample game: the skeleton data let go of texture ' + textureIndex);
    });
    hero = new spine.SkeletonAnimation();
    spine.initSkeletonRenderer(hero, 'hero');
    hero.bindNodeProxy(heroNode._proxy);
    hero.setEffect(heroLook.variant);
    var waves = 0;
    hero.setCompleteListenerNative(function () {
        if (++waves === 1) {
            console.log('sample game: the hero waved');
        }
    });
    hero.setAnimation(0, 'wave', true);
});

// --- every frame ---

var lastTick = 0;
// `milliseconds` counts from the start of the scripts.
function gameTick(milliseconds) {
    frames++;
    if (milliseconds - lastReport >= 1000 || frames === 1) {
        lastReport = milliseconds;
        console.log('sample game: frame ' + frames + ' at ' + Math.round(milliseconds) + ' ms');
    }
    // The logo circles the middle once in four seconds.
    if (logo !== null) {
        var angle = milliseconds / 4000 * 2 * Math.PI;
        stage.moveNode(logo, 200 * Math.cos(angle), 100 * Math.sin(angle));
    }
    title.render();  // lays the text out again only when it changed
    stage.render((milliseconds - lastTick) / 1000);
    lastTick = milliseconds;
}
