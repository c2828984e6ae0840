require('check.js');
require('scene.js');
require('skeleton_stage.js');
// A game's skeletons: data loaded with its texture through initSkeletonData,
// an animation that plays and mixes two animations with listeners, a second
// skeleton hung on a bone of the first, and a crowd of cached players
// sharing one cache. The third frame restarts the scripts with all of them
// alive; the second run builds everything again.
var stage = createSkeletonStage(64, 8);
var flow = stage.flow, variant = stage.variant, nodes = stage.nodes, root = stage.root, drawnNode = stage.drawnNode;
var heroNode = drawnNode('hero', 2, 0, 0, root);
// The tree of attached nodes under the skeleton's node, down to the hand.
var tree = nodes.makeNode('ATTACHED_NODE_TREE', 3, 0, 0, 0, heroNode);
var rootBoneNode = nodes.makeNode('ATTACHED_NODE:root', 4, 0, 0, 0, tree);
var handNode = drawnNode('ATTACHED_NODE:hand', 5, 0, 0, rootBoneNode);
var crowdNode = drawnNode('crowd', 6, 0, -20, root);

// The page: red texels on the left half, green on the right.
var texels = new Uint8Array(64);
for (var i = 0; i < 16; ++i) {
    texels[i * 4 + ((i % 4) < 2 ? 0 : 1)] = 255;
    texels[i * 4 + 3] = 255;
}
var texture = createPageTexture(stage.device, texels).texture;

var destroyed = [];
var dataManager = spine.SkeletonDataMgr.getInstance();
dataManager.setDestroyCallback(function (index) { destroyed.push(index); });
var data = spine.initSkeletonData('hero', jsb.fileUtils.getStringFromFile('hero.json'),
                                  jsb.fileUtils.getStringFromFile('hero.atlas'), {'hero.png': texture}, 1);
check('the data loads', data instanceof spine.SkeletonData);

// The hero: rests, then raises its hand, with listeners.
var heard = [];
var hero = new spine.SkeletonAnimation();
spine.initSkeletonRenderer(hero, 'hero');
hero.bindNodeProxy(heroNode._proxy);
hero.setEffect(variant);
hero.setStartListener(function (entry) { heard.push('start ' + (entry === raise ? 'raise' : 'rest')); });
hero.setCompleteListenerNative(function (entry) {
    if (entry !== raise) {
        heard.push('complete rest');
    }
});
hero.setMix('rest', 'raise', 0);
var raise = null;
hero.setAnimation(0, 'rest', false);
raise = hero.addAnimation(0, 'raise', true);
check('a queued entry', raise instanceof spine.TrackEntry);
checkEqual('a missing slot is reported', hero.setAttachment('nope', 'red'), false);

// A second skeleton on the hand's node, which follows the hand bone.
var util = new spine.RealTimeAttachUtil();
util.associateAttachedNode(hero.getSkeleton(), heroNode._proxy);
hero.setAttachUtil(util);
var sidekick = new spine.SkeletonAnimation();
spine.initSkeletonRenderer(sidekick, 'hero');
sidekick.bindNodeProxy(handNode._proxy);
sidekick.setEffect(variant);
sidekick.setAttachment('tip', '');

// The crowd: players of one shared cache; the first one is drawn.
var crowd = [];
for (var c = 0; c < 20; ++c) {
    var player = new spine.SkeletonCacheAnimation('hero', true);
    player.setAnimation('rest', true);
    crowd.push(player);
}
crowd[0].bindNodeProxy(crowdNode._proxy);
crowd[0].setEffect(variant);
var crowdStarts = 0;
crowd[0].setStartListener(function (name) { crowdStarts += name === 'rest' ? 1 : 0; });

var frames = 0;
function gameTick() {
    frames++;
    hero.update(0.06);
    flow.render(root._proxy, 1 / 60);
    if (frames === 3) {
        console.log('listeners: ' + heard.join());
        checkEqual('the listeners heard the mix', heard.join(), 'start rest,complete rest,start raise');
        checkEqual('the crowd started once', crowdStarts, 1);
        checkEqual('nothing was destroyed yet', destroyed.length, 0);
        finish();
        __restartVM();
    }
}
