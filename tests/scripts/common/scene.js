// Scene set-up shared by the renderer script tests, done the way a game's
// engine scripts do it: effect assets, one unit of node memory with script
// nodes in its slots, and the orthographic camera over a `size` pixel view.

// An effect asset of one technique with one opaque pass of `program`: no
// blend, no depth, stencil always passing.
function opaqueEffectAsset(name, program, properties) {
    return [{_name: name, _passes: [{
        _programName: program, _stage: 'opaque', _properties: properties, _defines: {},
        _cullMode: 0, _blend: false, _blendEq: 32774, _blendSrc: 770, _blendDst: 771,
        _blendAlphaEq: 32774, _blendSrcAlpha: 770, _blendDstAlpha: 771, _blendColor: 4294967295,
        _depthTest: false, _depthWrite: false, _depthFunc: 515,
        _stencilFuncFront: 519, _stencilRefFront: 0, _stencilMaskFront: 255, _stencilFailOpFront: 7680,
        _stencilZFailOpFront: 7680, _stencilZPassOpFront: 7680, _stencilWriteMaskFront: 255,
        _stencilFuncBack: 519, _stencilRefBack: 0, _stencilMaskBack: 255, _stencilFailOpBack: 7680,
        _stencilZFailOpBack: 7680, _stencilZPassOpBack: 7680, _stencilWriteMaskBack: 255}]}];
}

// A node pool with one unit of `slots` slots bound as unit 0: `blocks` are
// the node arrays in block order, `makeNode` puts a script node in a slot.
function makeNodeMemory(slots) {
    var pool = new renderer.NodeMemPool();
    var header = new Uint16Array(2);
    header[1] = 1;
    var sign = new Uint16Array(slots * 2);
    var blocks = [new Uint32Array(slots), new Float32Array(slots * 10), new Float32Array(slots * 16),
                  new Float32Array(slots * 16), new Uint32Array(slots * 2), new Int32Array(slots),
                  new Int32Array(slots), new Uint8Array(slots), new Uint8Array(slots), new Float64Array(slots),
                  new Float32Array(slots * 2)];
    pool.updateCommonData(0, header, sign);
    pool.updateNodeData.apply(pool, [0].concat(blocks));

    // A script node in `slot` at (x, y, z) under `parent` (a script node or null).
    function makeNode(name, slot, x, y, z, parent) {
        sign[slot * 2 + 1] = 1;
        blocks[0][slot] = 0x4 | 0x8 | 0x20 | 0x80;
        blocks[1].set([x, y, z, 0, 0, 0, 1, 1, 1, 1], slot * 10);
        blocks[6][slot] = -1;
        blocks[7][slot] = 255;
        var node = {name: name, _slot: slot, _proxy: new renderer.NodeProxy(0, slot, name, name)};
        node._proxy._owner = node;
        // The parent is written once the proxy stands for the slot, then announced.
        blocks[4].set(parent ? [0, parent._slot] : [0xFFFFFFFF, 0xFFFFFFFF], slot * 2);
        node._proxy.notifyUpdateParent();
        return node;
    }
    return {pool: pool, blocks: blocks, makeNode: makeNode};
}

// The root node in slot 0 and, under it in slot 1, a 3D camera node ten
// units in front; its orthographic camera in the scene shows world units as
// pixels of the `size` square view, on black, for the opaque stage.
function addRootAndCamera(memory, scene, size) {
    var root = memory.makeNode('root', 0, 0, 0, 0, null);
    var cameraNode = memory.makeNode('camera', 1, 0, 0, 10, root);
    memory.blocks[8][1] = 1;  // a 3D node: its z counts
    var camera = new renderer.Camera();
    camera.setNode(cameraNode);
    camera.setType(1);
    camera.setOrthoHeight(size / 2);
    camera.setColor(0, 0, 0, 1);
    camera.setStages(['opaque']);
    scene.addCamera(camera);
    return {root: root, cameraNode: cameraNode, camera: camera};
}
