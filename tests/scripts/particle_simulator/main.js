require('check.js');
require('scene.js');
// Particle systems in the real app. A scene built as renderer_scene builds
// its own (forward renderer, effect, camera, node pool, render flow), with
// three simulators at nodes that carry custom assemblers: a magenta quad
// emitted by time on the right, a cyan quad added by emitParticle on the
// left, and a short-lived system that asks to be stopped and then reports
// that it finished. Then the module's own checks: parameters, bounded
// emission, refused totals, script subclasses and ctor. The second frame of
// each run restarts the scripts, so the screenshot shows the scene built
// again after restarts.
var SIZE = 64;

var vert = 'precision highp float; uniform mat4 kl_matViewProj;' +
    'attribute vec2 a_position; attribute vec2 a_uv0; attribute vec4 a_color; varying vec4 v_color;' +
    'void main() { v_color = a_color; gl_Position = kl_matViewProj * vec4(a_position, 0.0, 1.0); }';
var templates = [{name: 'particle-color', vert: vert, defines: [],
                  frag: 'precision mediump float; varying vec4 v_color; void main() { gl_FragColor = v_color; }'}];
var rendering = createRenderer(templates, SIZE);
var device = rendering.device, scene = rendering.scene, flow = rendering.flow;

var effect = new renderer.EffectNative();
effect.init(opaqueEffectAsset('particle', 'particle-color', {}));
var variant = new renderer.EffectVariant(effect);

// One unit of node memory with a slot per node.
var nodes = makeNodeMemory(8);
var cameraRig = addRootAndCamera(nodes, scene, SIZE);
var root = cameraRig.root;

// A simulator at a new node, drawn with the variant; no variance, one colour.
function makeSystem(name, slot, x, rgb) {
    var node = nodes.makeNode(name, slot, x, 0, 0, root);
    node._proxy.setAssembler(new renderer.CustomAssembler());
    var system = new middleware.ParticleSimulator();
    system.bindNodeProxy(node._proxy);
    system.setEffect(variant);
    system.updateUVs([0, 1, 1, 1, 0, 0, 1, 0]);
    system.setStartColor(rgb[0], rgb[1], rgb[2], 255);
    system.setEndColor(rgb[0], rgb[1], rgb[2], 255);
    system.setStartColorVar(0, 0, 0, 0);
    system.setEndColorVar(0, 0, 0, 0);
    system.life = 100;
    system.startSize = 16;
    system.endSize = -1;
    system.onEnable();
    return system;
}
var timed = makeSystem('timed', 2, 16, [255, 0, 255]);
timed.emissionRate = 1000;
timed.totalParticles = 1;
timed.reset();
var placed = makeSystem('placed', 3, -16, [0, 255, 255]);
placed.emitParticle({x: -16, y: 0, z: 0});
var brief = makeSystem('brief', 4, 0, [255, 255, 255]);
brief.emissionRate = 1000;
brief.totalParticles = 1;
brief.life = 0.001;
brief.duration = 0;
var stops = 0, finishes = 0, finishedThis = null;
brief.setStopCallback(function () { ++stops; this.stop(); });
brief.setFinishedCallback(function () { ++finishes; finishedThis = this; });
brief.reset();

function checkModule() {
    var p = new middleware.ParticleSimulator();
    checkEqual('defaults', [p.duration, p.aspectRatio, p.emissionRate, p.active()].join(), '-1,1,0,false');
    p.totalParticles = 70000;
    p.totalParticles = -1;
    checkEqual('a negative total is refused', p.totalParticles, 70000);
    for (var i = 0; i < 20000; ++i) {
        p.emitParticle({x: i, y: 0, z: 0});
    }
    checkEqual('live particles are capped', p.getParticleCount(), 16383);
    p.render(0.5);
    checkEqual('a render outside the frame pass moves nothing', p.getParticleCount(), 16383);
    p.reset();
    checkEqual('reset empties', p.getParticleCount() + ' ' + p.active(), '0 true');
    class Sparks extends middleware.ParticleSimulator {
        _ctor(rate) { this.emissionRate = rate; }
    }
    var s = new Sparks(25);
    checkEqual('a subclass sets itself up in _ctor', s.emissionRate, 25);
    s.totalParticles = 9;
    s.ctor(40);
    checkEqual('ctor makes a fresh simulator', s.totalParticles + ' ' + s.emissionRate, '0 40');
}

var frames = 0;
function gameTick() {
    frames++;
    flow.render(root._proxy, 1 / 60);
    if (frames === 1) {
        checkEqual('emitted by time', timed.getParticleCount(), 1);
        checkEqual('added by emitParticle', placed.getParticleCount(), 1);
        checkEqual('asked to stop once', stops, 1);
        checkEqual('finished once, on its own object', finishes + ' ' + (finishedThis === brief), '1 true');
        checkModule();
        finish();
    } else if (frames === 2) {
        __restartVM();
    }
}
