require('check.js');
require('scene.js');
// A scene built the way a game's engine scripts build theirs at start-up:
// the stages, the forward renderer with its program templates, effects made
// from effect assets, a camera following a node, a node tree in the node
// pool's memory, sprite assemblers with their render data, and the render
// flow that draws it every frame. A coloured sprite on the left, a textured
// one on the right. The second frame of each run restarts the scripts, so
// the last frame shows the scene built again after restarts.
var device = gfx.Device.getInstance();
var SIZE = 64;

// --- config and stages ---
renderer.addStage('opaque');
renderer.addStage('transparent');
var opaqueStage = renderer.stageID('opaque');

// --- the forward renderer and its programs ---
var vert = 'precision highp float; uniform mat4 kl_matViewProj;' +
    'attribute vec2 a_position; attribute vec2 a_uv0; attribute vec4 a_color;' +
    'varying vec2 v_uv; varying vec4 v_color;' +
    'void main() { v_uv = a_uv0; v_color = a_color; gl_Position = kl_matViewProj * vec4(a_position, 0.0, 1.0); }';
var templates = [
    {name: 'sprite-color', vert: vert, defines: [],
     frag: 'precision mediump float; varying vec4 v_color; void main() { gl_FragColor = v_color; }'},
    {name: 'sprite-texture', vert: vert, defines: [],
     frag: 'precision mediump float; uniform sampler2D texture; varying vec2 v_uv; varying vec4 v_color;' +
           'void main() { gl_FragColor = texture2D(texture, v_uv) * v_color; }'}
];
function makeTexture(texels) {
    var texture = new gfx.Texture2D();
    texture.init(device, {width: 2, height: 2, glInternalFormat: 6408, glFormat: 6408, minFilter: 0, magFilter: 0,
                          flipY: true, images: [new Uint8Array(texels)]});
    return texture;
}
var white = makeTexture([255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255]);
// Rows top first: red, green over blue, white.
var picture = makeTexture([255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255]);
var forward = new renderer.ForwardRenderer();
var initialised = forward.init(device, templates, white, SIZE, SIZE);
var scene = new renderer.Scene();
// The flow comes first: nodes join its levels as they get their parents.
var flow = new renderer.RenderFlow(device, scene, forward);

// --- effects from effect assets ---
function makeVariant(effect, hash) {
    var variant = new renderer.EffectVariant(effect);
    variant.updateHash(hash);
    return variant;
}
var colorEffect = new renderer.EffectNative();
colorEffect.init(opaqueEffectAsset('sprite', 'sprite-color', {}));
var textureEffect = new renderer.EffectNative();
textureEffect.init(opaqueEffectAsset('sprite', 'sprite-texture', {texture: {name: 'texture', type: 29, value: null}}));
textureEffect.setProperty('texture', picture, -1, false);

// --- the node pool, the root and the camera ---
var nodes = makeNodeMemory(4);
var blocks = nodes.blocks;
var cameraRig = addRootAndCamera(nodes, scene, SIZE);
var root = cameraRig.root;
var cameraNode = cameraRig.cameraNode;
var camera = cameraRig.camera;

// --- sprites: render data and an assembler per node ---
var format = new gfx.VertexFormatNative([
    {name: 'a_position', type: 5126, num: 2},
    {name: 'a_uv0', type: 5126, num: 2},
    {name: 'a_color', type: 5121, num: 4, normalize: true}
]);
function makeSprite(name, slot, variant, left, bottom, right, top, rgb) {
    var node = nodes.makeNode(name, slot, 0, 0, 0, root);
    var bytes = new ArrayBuffer(4 * 20);
    var floats = new Float32Array(bytes);
    var colors = new Uint8Array(bytes);
    var uvs = [[0, 0], [1, 0], [0, 1], [1, 1]];
    for (var v = 0; v < 4; ++v) {
        floats[v * 5 + 2] = uvs[v][0];
        floats[v * 5 + 3] = uvs[v][1];
        colors.set([rgb[0], rgb[1], rgb[2], 255], v * 20 + 16);
    }
    var list = new renderer.RenderDataList();
    list.updateMesh(0, floats, new Uint16Array([0, 1, 2, 1, 3, 2]));
    var sprite = new renderer.SimpleSprite2D();
    sprite.setVertexFormat(format);
    sprite.setRenderDataList(list);
    sprite.updateEffect(0, variant);
    sprite.setLocalData(new Float32Array([left, bottom, right, top]));
    var dirty = new Uint32Array([2]);
    sprite.setDirty(dirty);
    node._proxy.setAssembler(sprite);
    node.vertices = floats;
    node.assembler = sprite;
    return node;
}
var colored = makeSprite('colored', 2, makeVariant(colorEffect, 1), -28, -12, -4, 12, [255, 255, 0]);
var textured = makeSprite('textured', 3, makeVariant(textureEffect, 2), 4, -12, 28, 12, [255, 255, 255]);

var frames = 0;
function gameTick(dt) {
    frames++;
    flow.render(root._proxy, dt || 0);
    if (frames === 1) {
        checkEqual('the renderer is initialised', initialised, true);
        check('stages have bits', opaqueStage > 0 && renderer.stageIDs(['opaque', 'unknown']) === opaqueStage,
              opaqueStage);
        check('the effects are distinct', colorEffect.self() !== textureEffect.self());
        check('the camera follows its node', camera.getNode() === cameraNode, typeof camera.getNode());
        var middle = camera.screenToWorld({}, {x: SIZE / 2, y: SIZE / 2, z: 0}, SIZE, SIZE);
        check('the screen centre is the world origin', Math.abs(middle.x) < 1e-3 && Math.abs(middle.y) < 1e-3,
              middle.x + ',' + middle.y);
        checkEqual('the flow placed the coloured sprite', colored.vertices[0] + ',' + colored.vertices[1], '-28,-12');
        checkEqual('and the textured one', textured.vertices[15] + ',' + textured.vertices[16], '28,12');
        checkEqual('the camera and sprite nodes are under the root',
                   [1, 2, 3].map(function (s) { return blocks[4][s * 2 + 1]; }).join(), '0,0,0');
        checkEqual('the pool computed a world matrix', blocks[3][1 * 16 + 14], 10);
        check('the scene has its camera', scene.getCameraCount() === 1);
        check('the assemblers took their vertices', !colored.assembler.isDirty(2) && !textured.assembler.isDirty(2));
        check('a draw was made', device.getDrawCalls() >= 1, device.getDrawCalls());
        finish();
    } else if (frames === 2) {
        __restartVM();
    }
}
