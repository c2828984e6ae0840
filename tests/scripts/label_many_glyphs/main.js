require('check.js');
require('scene.js');
// Labels whose glyphs would each take most of an atlas page: a thousand
// different letters at size 1000, and thirteen letters at size 1024 with an
// outline (distance-field glyphs). Both are laid out and drawn in the first
// frame from a bounded atlas: the large one from at most eight pages (one
// draw each) with a log line for the letters left out (all thousand would
// be some 700,000 units wide), the outlined one from one page.
var SIZE = 64;
var FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';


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
var device = rendering.device, scene = rendering.scene, flow = rendering.flow;

var effect = new renderer.EffectNative();
effect.init(opaqueEffectAsset('label', 'label', {texture: {name: 'texture', type: 29, value: null}}));

var nodes = makeNodeMemory(4);
var root = addRootAndCamera(nodes, scene, SIZE).root;

// A label on its own node; `sizes` gets the content sizes it reports.
function makeLabel(slot, text, fontSize, outline, sizes) {
    var node = nodes.makeNode('label' + slot, slot, 0, 0, 0, root);
    var label = new jsb.LabelRenderer();
    label.init({node: {setContentSize: function(w, h) { sizes.push(w, h); }}});
    var fields = jsb.LabelRenderer._layoutFields;
    var layout = new DataView(label._layout);
    new DataView(label._cfg).setFloat32(jsb.LabelRenderer._cfgFields.fontSize.offset, fontSize, true);
    layout.setFloat32(fields.lineHeight.offset, fontSize, true);
    layout.setFloat32(fields.outlineSize.offset, outline, true);
    label.string = text;
    label.fontPath = FONT;
    node._proxy.setAssembler(new renderer.CustomAssembler());
    label.bindNodeProxy(node._proxy);
    label.setEffect(new renderer.EffectVariant(effect));
    return label;
}

var text = '';
for (var c = 0x100; c < 0x100 + 1000; c++) {
    text += String.fromCharCode(c);
}
var hugeSizes = [];
var outlinedSizes = [];
var huge = makeLabel(2, text, 1000, 0, hugeSizes);
var outlined = makeLabel(3, 'abcdefghijklm', 1024, 2, outlinedSizes);

var frames = 0;
function gameTick(dt) {
    frames++;
    huge.render();
    outlined.render();
    var before = device.getDrawCalls();
    flow.render(root._proxy, dt || 0);
    if (frames !== 1) {
        return;
    }
    var draws = device.getDrawCalls() - before;
    check('both labels are drawn, the large one from at most eight pages', draws >= 2 && draws <= 9, draws);
    var hugeWidth = hugeSizes[hugeSizes.length - 2];
    var outlinedWidth = outlinedSizes[outlinedSizes.length - 2];
    check('the large label shows many letters, not all', hugeWidth > 10000 && hugeWidth < 400000, hugeWidth);
    check('the outlined label shows its thirteen letters at size 1024', outlinedWidth > 13 * 400, outlinedWidth);
    finish();
}
