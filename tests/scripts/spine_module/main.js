require('check.js');
require('scene.js');
require('skeleton_stage.js');
// The "spine" module in a game: skeleton data loaded from the scripts' text
// with a texture of their own, a skeleton animation showing it at a node (a
// red 16 x 16 box at x 16 of a 64 x 64 view), and what the functions give
// for data they cannot read, textures of the wrong kind and a node of the
// wrong class. The second frame restarts the scripts; the scene is built
// again on an empty data manager.
var stage = createSkeletonStage(64, 8);
var flow = stage.flow, variant = stage.variant, root = stage.root;
var node = stage.drawnNode('skeleton', 2, 0, 0, root);

// The atlas page: 4 x 4 red texels.
var texels = new Uint8Array(64);
for (var i = 0; i < 64; i += 4) {
    texels[i] = 255;
    texels[i + 3] = 255;
}
var pageTexture = createPageTexture(stage.device, texels);
var page = pageTexture.page, texture = pageTexture.texture;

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
