require('check.js');
// jsb.LabelRenderer in the real keel: the blocks "init" makes, the field
// tables, a second init after the scripts dropped the first blocks, and the
// stored component. The second frame restarts the scripts with a label and
// its rooted component alive, so the run ends after a restart. The game
// label_draw draws a label.
var frames = 0;
var told = [];

function gameTick() {
    frames++;
    if (frames === 2) {
        __restartVM();
        return;
    }
    if (frames !== 1) {
        return;
    }
    var component = {node: {setContentSize: function(w, h) { told.push(w, h); }}};
    var label = new jsb.LabelRenderer();
    checkEqual('no component before init', label.getJsComponent(), null);
    label.init();
    checkEqual('init without a component makes no block', label._cfg, undefined);
    label.init(component);
    checkEqual('the component is kept', label.getJsComponent(), component);

    var cfg = new DataView(label._cfg);
    var layout = new DataView(label._layout);
    checkEqual('cfg size', label._cfg.byteLength, 12);
    checkEqual('layout size', label._layout.byteLength, 60);
    checkEqual('all flags set', cfg.getInt32(0, jsb.__isLittleEndian__), -1);
    checkEqual('font size', cfg.getFloat32(4, true), 20);
    checkEqual('anchor', layout.getFloat32(20, true) + ',' + layout.getFloat32(24, true), '0.5,0.5');
    checkEqual('no shadow', layout.getInt32(36, true), -1);
    checkEqual('centred', layout.getUint8(56) + ',' + layout.getUint8(57), '1,1');

    var fields = jsb.LabelRenderer._layoutFields;
    checkEqual('the overflow field', JSON.stringify(fields.overflow), '{"type":"int8","offset":58,"size":1}');
    checkEqual('the font size field', jsb.LabelRenderer._cfgFields.fontSize.offset, 4);

    // Without an effect a render changes nothing.
    label.string = 'Hello';
    label.fontPath = 'font.ttf';
    label.render();
    checkEqual('the flags stay', cfg.getInt32(0, true), -1);
    checkEqual('nothing told the node', told.length, 0);

    // A second init: new blocks; the old ones may be collected.
    var oldCfg = label._cfg;
    label.init(component);
    check('new blocks', label._cfg !== oldCfg);
    oldCfg = null;
    cfg = null;
    layout = null;
    label._cfg = null;
    label._layout = null;
    __jsb_gc__();
    label.render();
    label.setJsComponent(null);
    checkEqual('the component is let go', label.getJsComponent(), null);
    label.setJsComponent(component);
    globalThis.keptLabel = label;
    finish();
}
