require('check.js');
require('scene.js');
// The "spine" module in a game: skeleton data loaded from the scripts' text
// with a texture of their own, a skeleton animation showing it at a node (a
// red 16 x 16 box at x 16 of a 64 x 64 view), and what the functions give
// for data they cannot read, textures of the wrong kind and a node of the
// wrong class. The second frame restarts the scripts; the scene is built
// again on an empty data manager.
var SIZE = 64;

var vert = 'precision highp float; uniform mat4 kl_matViewProj; uniform mat4 kl_matWorld;' +
    'attribute vec2 a_position; attribute vec2 a_uv0; attribute vec4 a_color;' +
    'varying vec2 v_uv; varying vec4 v_color;' +
    'void main() { v_uv = a_uv0; v_color = a_color;' +
    '  gl_Position = kl_matViewProj * kl_matWorld * vec4(a_position, 0.0, 1.0); }';
var templates = [{name: 'spine-test', vert: vert, defines: [],
                  frag: 'precision mediump float; uniform sampler2D texture; varying vec2 v_uv; varying vec4 v_color;' +
                        'void main() { gl_FragColor = texture2D(texture, v_uv) * v_color; }'}];
var rendering = createRenderer(templates, SIZE);
var device = rendering.device, scene = rendering.scene, flow = rendering.flow;

var effect = new renderer.EffectNative();
effect.init(opaqueEffectAsset('spine', 'spine-test', {texture: {name: 'texture', type: 29, value: null}}));
var variant = new renderer.EffectVariant(effect);

var nodes = makeNodeMemory(8);
var root = addRootAndCamera(nodes, scene, SIZE).root;
var node = nodes.makeNode('skeleton', 2, 0, 0, 0, root);
node._proxy.setAssembler(new renderer.CustomAssembler());

// The atlas page: 4 x 4 red texels.
var texels = new Uint8Array(64);
for (var i = 0; i < 64; i += 4) {
    texels[i] = 255;
    texels[i + 3] = 255;
}
var page = new gfx.Texture2D();
page.init(device, {width: 4, height: 4, glInternalFormat: 6408, glFormat: 6408, minFilter: 0, magFilter: 0,
                   images: [texels]});
var texture = new middleware.Texture2D();
texture.setNativeTexture(page);
texture.setPixelsWide(4);
texture.setPixelsHigh(4);

var json = jsb.fileUtils.getStringFromFile('box.json');
var atlas = jsb.fileUtils.getStringFromFile('box.atlas');
checkEqual('a fresh start has no data', spine.retainSkeletonData('box'), undefined);
var data = spine.initSkeletonData('box', json, atlas, {'box.png': texture}, 1);
check('the data loads', data instanceof spine.SkeletonData);
checkEqual('a second load of the uuid gives the same data', spine.initSkeletonData('box', '{', atlas, {}, 1), data);
checkEqual('a missing binary file', spine.initSkeletonData('gone', 'missing.skel', atlas, {}, 1), undefined);
checkEqual('textures of the wrong kind', spine.initSkeletonData('odd', json, atlas, {'box.png': page}, 1), undefined);

var animation = new spine.SkeletonAnimation();
spine.initSkeletonRenderer(animation, 'box');
animation.bindNodeProxy(node._proxy);
animation.setEffect(variant);
var entry = animation.setAnimation(0, 'still', true);
check('a playing track entry', entry instanceof spine.TrackEntry);
checkEqual('an unknown animation', animation.setAnimation(1, 'nope', false), null);
checkEqual('a node of the wrong class', animation.bindNodeProxy(variant), undefined);

var frames = 0;
function gameTick() {
    frames++;
    flow.render(root._proxy, 1 / 60);
    if (frames === 1) {
        finish();
    } else if (frames === 2) {
        __restartVM();
    }
}
