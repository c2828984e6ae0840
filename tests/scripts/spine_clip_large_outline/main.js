require('check.js');
require('scene.js');
require('skeleton_stage.js');
// Clipping outlines of many points clip as small ones do. Two skeletons on a
// 128 x 128 view, each a round clipping outline (radius 46 around the
// origin) that clips a red 16 x 16 box wholly inside it and a wide red bar
// that reaches out of it: 300 points with the box right of the middle and
// the bar below, 1,000 points with the box left of the middle and the bar
// above. Both boxes are drawn whole and both bars end at the circle.

// A clipping attachment of `points` points on a circle, clockwise, that
// ends at the slot "box"; "bar" comes between them.
function clippedSkeleton(points, boxX, barY) {
    var vertices = [];
    for (var i = 0; i < points; ++i) {
        var angle = 2 * Math.PI * i / points;
        vertices.push(46 * Math.cos(angle), -46 * Math.sin(angle));
    }
    return JSON.stringify({
        skeleton: {spine: '3.8.99'}, bones: [{name: 'root'}],
        slots: [{name: 'clip', bone: 'root', attachment: 'clip'}, {name: 'bar', bone: 'root', attachment: 'bar'},
                {name: 'box', bone: 'root', attachment: 'box'}],
        skins: [{name: 'default', attachments: {
            clip: {clip: {type: 'clipping', end: 'box', vertexCount: points, vertices: vertices}},
            bar: {bar: {path: 'box', x: 0, y: barY, width: 120, height: 8}},
            box: {box: {x: boxX, width: 16, height: 16}}}}],
        animations: {still: {}}
    });
}

var stage = createSkeletonStage(128, 8);
var texels = new Uint8Array(64);
for (var i = 0; i < 64; i += 4) { texels[i] = 255; texels[i + 3] = 255; }
var texture = createPageTexture(stage.device, texels).texture;
var atlas = jsb.fileUtils.getStringFromFile('box.atlas');
var animations = [];
[[300, 16, -36], [1000, -16, 36]].forEach(function (outline, index) {
    var name = 'clip' + outline[0];
    spine.initSkeletonData(name, clippedSkeleton(outline[0], outline[1], outline[2]), atlas, {'box.png': texture}, 1);
    var animation = new spine.SkeletonAnimation();
    spine.initSkeletonRenderer(animation, name);
    animation.bindNodeProxy(stage.drawnNode(name, 2 + index, 0, 0, stage.root)._proxy);
    animation.setEffect(stage.variant);
    check(name + ' loaded', animation.getSkeleton() !== null);
    animations.push(animation);
});
finish();
function gameTick() { stage.flow.render(stage.root._proxy, 1 / 60); }
