require('check.js');
require('scene.js');
// A label drawn the way a game's label component draws one: a native label
// renderer with its shared blocks written by the script, a custom assembler
// on the label's node, an effect sampling the glyph atlas, and the render
// flow drawing it every frame. A green full block with a red shadow to its
// right, on black. The second frame of each run restarts the scripts, so the
// last frame shows the label built again after restarts.
var SIZE = 64;
var FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf';


// Glyph coverage is the atlas's alpha; the colour comes with the vertices.
var templates = [{
    name: 'label', defines: [],
    vert: 'precision highp float; uniform mat4 kl_matViewProj; uniform mat4 kl_matWorld;' +
          'attribute vec2 a_position; attribute vec2 a_uv0; attribute vec4 a_color;' +
          'varying vec2 v_uv; varying vec4 v_color;' +
          'void main() { v_uv = a_uv0; v_color = a_color;' +
          '  gl_Position = kl_matViewProj * kl_matWorld * vec4(a_position, 0.0, 1.0); }',
    frag: 'precision mediump float; uniform sampler2D texture; varying vec2 v_uv; varying vec4 v_color;' +
          'void main() { gl_FragColor = vec4(v_color.rgb * texture2D(texture, v_uv).a, 1.0); }'
}];
var rendering = createRenderer(templates, SIZE);
var device = rendering.device, scene = rendering.scene, flow = rendering.flow, initialised = rendering.initialised;

var effect = new renderer.EffectNative();
effect.init(opaqueEffectAsset('label', 'label', {texture: {name: 'texture', type: 29, value: null}}));
var variant = new renderer.EffectVariant(effect);

// --- node memory: one unit ---
var nodes = makeNodeMemory(4);
var cameraRig = addRootAndCamera(nodes, scene, SIZE);
var root = cameraRig.root;
var labelNode = nodes.makeNode('label', 2, 0, 0, 0, root);

// --- the label: component, renderer, blocks ---
var told = [];
var component = {node: {setContentSize: function(w, h) { told.push(w, h); }}};
var label = new jsb.LabelRenderer();
label.init(component);
var cfg = new DataView(label._cfg);
var layout = new DataView(label._layout);
var fields = jsb.LabelRenderer._layoutFields;
cfg.setFloat32(jsb.LabelRenderer._cfgFields.fontSize.offset, 32, true);
layout.setFloat32(fields.lineHeight.offset, 40, true);
layout.setUint32(fields.color.offset, 0xFF00FF00, true);        // R 0, G 255, B 0, A 255
layout.setInt32(fields.shadowBlur.offset, 0, true);             // shadow on
layout.setUint32(fields.shadowColor.offset, 0xFF0000FF, true);  // red
layout.setFloat32(fields.shadowX.offset, 22, true);
label.string = '\u2588';
label.fontPath = FONT;
var assembler = new renderer.CustomAssembler();
labelNode._proxy.setAssembler(assembler);
label.bindNodeProxy(labelNode._proxy);
label.setEffect(variant);

var frames = 0;
function gameTick(dt) {
    frames++;
    label.render();
    flow.render(root._proxy, dt || 0);
    if (frames === 1) {
        checkEqual('the renderer is initialised', initialised, true);
        checkEqual('the flags are cleared', cfg.getInt32(0, true), 0);
        checkEqual('the node was told the content size once per layout', told.length, 4);
        check('the size is the glyph cell', told[0] > 10 && told[0] < 30 && told[1] === 40, told.join());
        check('shadow and text are drawn', device.getDrawCalls() >= 2, device.getDrawCalls());
        finish();
    } else if (frames === 2) {
        __restartVM();
    }
}
