require('check.js');
require('scene.js');
require('skeleton_stage.js');
// A triangular clipping outline whose first point is given again as its
// last, as editors may save a closed outline. The repeated point makes a
// corner that is straight on paper but not once rounded, so the outline
// cuts into two pieces, and what lies inside the triangle is drawn. On a
// 64 x 64 view, origin in the middle: a red 8 x 8 box wholly inside the
// triangle, and a red bar 60 wide that crosses it lower down and must end
// at its edges (x -5.3 and 5.6 at y -20).

var outline = [-17.75707244873047, 27.005849838256836, 24.40386962890625, 38.11384201049805,
               -0.3636755049228668, -38.459716796875];
outline.push(outline[0], outline[1]);
var skeleton = JSON.stringify({
    skeleton: {spine: '3.8.99'}, bones: [{name: 'root'}],
    slots: [{name: 'clip', bone: 'root', attachment: 'clip'}, {name: 'bar', bone: 'root', attachment: 'bar'},
            {name: 'box', bone: 'root', attachment: 'box'}],
    skins: [{name: 'default', attachments: {
        clip: {clip: {type: 'clipping', end: 'box', vertexCount: outline.length / 2, vertices: outline}},
        bar: {bar: {path: 'box', x: 0, y: -20, width: 60, height: 4}},
        box: {box: {x: 0, y: 10, width: 8, height: 8}}}}],
    animations: {}
});

var stage = createSkeletonStage(64, 8);
var texels = new Uint8Array(64);
for (var i = 0; i < 64; i += 4) { texels[i] = 255; texels[i + 3] = 255; }
var texture = createPageTexture(stage.device, texels).texture;
spine.initSkeletonData('repeated', skeleton, jsb.fileUtils.getStringFromFile('box.atlas'), {'box.png': texture}, 1);
var animation = new spine.SkeletonAnimation();
spine.initSkeletonRenderer(animation, 'repeated');
animation.bindNodeProxy(stage.drawnNode('repeated', 2, 0, 0, stage.root)._proxy);
animation.setEffect(stage.variant);
check('skeleton loaded', animation.getSkeleton() !== null);
finish();
function gameTick() { stage.flow.render(stage.root._proxy, 1 / 60); }
