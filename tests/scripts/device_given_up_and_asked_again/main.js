require('check.js');
require('scene.js');
// The game gives the graphics device up and asks for it again while its
// renderer, which keeps the old device, goes on drawing. The new device's
// start-up turns GL blending off; the old device must see that GL no longer
// holds its state and send all of it again. The screenshot shows a
// half-transparent white quad on red, (255, 128, 128).
var SIZE = 64;

var vert = 'precision highp float; uniform mat4 kl_matViewProj;' +
    'attribute vec2 a_position; attribute vec4 a_color; varying vec4 v_color;' +
    'void main() { v_color = a_color; gl_Position = kl_matViewProj * vec4(a_position, 0.0, 1.0); }';
var templates = [{name: 'sprite-color', vert: vert, defines: [],
                  frag: 'precision mediump float; varying vec4 v_color; void main() { gl_FragColor = v_color; }'}];
var rendering = createRenderer(templates, SIZE);
var device = rendering.device, scene = rendering.scene, flow = rendering.flow;
// Drawn over what is there: source alpha, one minus source alpha.
var asset = opaqueEffectAsset('sprite', 'sprite-color', {});
asset[0]._passes[0]._blend = true;
var effect = new renderer.EffectNative();
effect.init(asset);
var variant = new renderer.EffectVariant(effect);
variant.updateHash(1);

var nodes = makeNodeMemory(3);
var rig = addRootAndCamera(nodes, scene, SIZE);
rig.camera.setColor(1, 0, 0, 1);

var bytes = new ArrayBuffer(80);
new Uint32Array(bytes).fill(0x80FFFFFF);  // every vertex white at alpha 128
var meshes = new renderer.RenderDataList();
meshes.updateMesh(0, new Float32Array(bytes), new Uint16Array([0, 1, 2, 1, 3, 2]));
var sprite = new renderer.SimpleSprite2D();
sprite.setVertexFormat(new gfx.VertexFormatNative([{name: 'a_position', type: 5126, num: 2},
    {name: 'a_uv0', type: 5126, num: 2}, {name: 'a_color', type: 5121, num: 4, normalize: true}]));
sprite.setRenderDataList(meshes);
sprite.updateEffect(0, variant);
sprite.ignoreOpacityFlag();  // keep the vertex alpha
sprite.setLocalData(new Float32Array([-16, -16, 16, 16]));
sprite.setDirty(new Uint32Array([2]));
nodes.makeNode('quad', 2, 0, 0, 0, rig.root)._proxy.setAssembler(sprite);

var frames = 0;
function gameTick() {
    if (++frames === 2) {
        gfx.Device.destroy();
        check('a new device', gfx.Device.getInstance() !== device);
    }
    flow.render(rig.root._proxy, 0.016);
    if (frames === 3) {
        finish();
    }
}
