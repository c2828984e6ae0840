require('check.js');
require('scene.js');
// A particle system whose stop callback destroys the middleware manager,
// inside the manager's render walk and the simulator's own render: the
// manager and its mesh buffers stay until the walk ends, and the next
// getInstance makes a new manager. The callback registers the system with
// the new one, whose render walk later runs the finished callback, which
// destroys that manager in turn. Frames go on after both.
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

var nodes = makeNodeMemory(4);
var root = addRootAndCamera(nodes, scene, SIZE).root;
var node = nodes.makeNode('fountain', 2, 0, 0, 0, root);
node._proxy.setAssembler(new renderer.CustomAssembler());

var sim = new middleware.ParticleSimulator();
sim.bindNodeProxy(node._proxy);
sim.setEffect(variant);
sim.updateUVs([0, 1, 1, 1, 0, 0, 1, 0]);
sim.emissionRate = 100;
sim.totalParticles = 50;
sim.life = 0.05;
sim.startSize = 8;
sim.duration = 0.01;
var firstManager = middleware.MiddlewareManager.getInstance();
var stops = 0, finishes = 0, secondManager = null;
sim.setStopCallback(function () {
    ++stops;
    middleware.MiddlewareManager.destroyInstance();
    secondManager = middleware.MiddlewareManager.getInstance();
    sim.onEnable();
    sim.stop();
});
sim.setFinishedCallback(function () {
    ++finishes;
    middleware.MiddlewareManager.destroyInstance();
});
sim.onEnable();
sim.reset();

var frames = 0;
function gameTick() {
    frames++;
    flow.render(root._proxy, 0.016);
    if (frames === 20) {
        checkEqual('the stop callback ran once', stops, 1);
        checkEqual('the finished callback ran once', finishes, 1);
        check('the stop callback got a new manager', secondManager !== null && secondManager !== firstManager);
        var third = middleware.MiddlewareManager.getInstance();
        check('and after the finished callback another one',
              third !== null && third !== firstManager && third !== secondManager);
        checkEqual('the system is done', sim.getParticleCount(), 0);
        finish();
    }
}
