require('check.js');
require('scene.js');
// Vertex formats whose sizes wrap 32 bits: 0x3FFFFFFF floats of padding
// before a_position made a 4-byte vertex with the position 0xFFFFFFFC bytes
// in, and the assemblers moved positions there. Such formats are refused
// (no native format is bound, so every function given one fails its
// argument check) and frames go on drawing what else there is: a yellow
// sprite on the left over black.
var SIZE = 64;

var vert = 'precision highp float; uniform mat4 kl_matViewProj;' +
    'attribute vec2 a_position; attribute vec4 a_color; varying vec4 v_color;' +
    'void main() { v_color = a_color; gl_Position = kl_matViewProj * vec4(a_position, 0.0, 1.0); }';
var templates = [{name: 'sprite-color', vert: vert, defines: [],
                  frag: 'precision mediump float; varying vec4 v_color; void main() { gl_FragColor = v_color; }'}];
var rendering = createRenderer(templates, SIZE);
var device = rendering.device, scene = rendering.scene, flow = rendering.flow;
var effect = new renderer.EffectNative();
effect.init(opaqueEffectAsset('sprite', 'sprite-color', {}));
var variant = new renderer.EffectVariant(effect);
variant.updateHash(1);

var nodes = makeNodeMemory(5);
var root = addRootAndCamera(nodes, scene, SIZE).root;

// The reported game: a plain assembler given the wrapping format.
var wrapped = new gfx.VertexFormatNative([{name: 'pad', type: 5126, num: 0x3FFFFFFF},
                                          {name: 'a_position', type: 5126, num: 2}]);
var assembler = new renderer.Assembler();
assembler.setVertexFormat(wrapped);
var meshes = new renderer.RenderDataList();
meshes.updateMesh(0, new Float32Array(4), new Uint16Array([0, 1, 2]));
assembler.setRenderDataList(meshes);
assembler.updateEffect(0, variant);
nodes.makeNode('wrapped', 2, 0, 0, 0, root)._proxy.setAssembler(assembler);

// A sprite of 20-byte vertices: the good format draws it, and a format
// whose colour would lie 4 GiB into a 4-byte vertex is refused as well.
var good = new gfx.VertexFormatNative([{name: 'a_position', type: 5126, num: 2},
                                       {name: 'a_uv0', type: 5126, num: 2},
                                       {name: 'a_color', type: 5121, num: 4, normalize: true}]);
var farColor = new gfx.VertexFormatNative([{name: 'a_position', type: 5126, num: 2},
                                           {name: 'pad', type: 5121, num: 0xFFFFFFF8},
                                           {name: 'a_color', type: 5121, num: 4, normalize: true}]);
function makeSprite(name, slot, format, left, right) {
    var bytes = new ArrayBuffer(4 * 20);
    var colors = new Uint8Array(bytes);
    for (var v = 0; v < 4; ++v) {
        colors.set([255, 255, 0, 255], v * 20 + 16);
    }
    var list = new renderer.RenderDataList();
    list.updateMesh(0, new Float32Array(bytes), new Uint16Array([0, 1, 2, 1, 3, 2]));
    var sprite = new renderer.SimpleSprite2D();
    sprite.setVertexFormat(format);
    sprite.setRenderDataList(list);
    sprite.updateEffect(0, variant);
    sprite.setLocalData(new Float32Array([left, -12, right, 12]));
    sprite.setDirty(new Uint32Array([2]));
    var node = nodes.makeNode(name, slot, 0, 0, 0, root);
    node._proxy.setAssembler(sprite);
    return sprite;
}
makeSprite('good', 3, good, -28, -4);
makeSprite('far colour', 4, farColor, 4, 28);

var frames = 0;
function gameTick(dt) {
    frames++;
    flow.render(root._proxy, dt || 0);
    if (frames === 3) {
        check('frames are drawn', device.getDrawCalls() >= 1, device.getDrawCalls());
        finish();
    }
}
