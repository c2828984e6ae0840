require('check.js');
require('scene.js');
// The stopgap skeleton function of the "spine" object: a skeleton from a
// file pair played at a node (a red 16 x 16 box at x 16 of a 64 x 64 view),
// and what it gives back for files it cannot read, an animation the
// skeleton lacks and arguments of the wrong kind. The second frame restarts
// the scripts, which takes the animations down; the scene is built again.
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
var other = nodes.makeNode('other', 3, 0, 0, 0, root);
other._proxy.setAssembler(new renderer.CustomAssembler());

checkEqual('is a function', typeof spine.playSkeletonAnimation, 'function');
checkEqual('a skeleton from a file pair', spine.playSkeletonAnimation(node._proxy, variant, 'box.json', 'box.atlas',
                                                                      'still', 1), true);
checkEqual('a missing atlas', spine.playSkeletonAnimation(other._proxy, variant, 'box.json', 'missing.atlas',
                                                          'still', 1), false);
checkEqual('a missing skeleton', spine.playSkeletonAnimation(other._proxy, variant, 'missing.skel', 'box.atlas',
                                                             'still', 1), false);
checkEqual('an unknown animation still shows the skeleton',
           spine.playSkeletonAnimation(other._proxy, variant, 'box.json', 'box.atlas', 'nope', 0), true);
checkEqual('a node of the wrong kind', spine.playSkeletonAnimation(variant, variant, 'box.json', 'box.atlas',
                                                                   'still', 1), undefined);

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
