require('check.js');
// The graphics device is first asked for while a `__gl` frame buffer is
// bound (then unbound): the device still takes the view's own frame buffer
// as its default, so its draws after any `__gl` call land in the view, not
// in the script's texture. The screenshot shows a white quad on red.
var gl = __gl;
var target = gl.createTexture();
gl.bindTexture(3553, target);
gl.texImage2D(3553, 0, 6408, 8, 8, 0, 6408, 5121, null, 0);
var offscreen = gl.createFramebuffer();
gl.bindFramebuffer(36160, offscreen);
gl.framebufferTexture2D(36160, 36064, 3553, target, 0);
var device = gfx.Device.getInstance();  // first use: the script's frame buffer is bound
gl.bindFramebuffer(36160, null);        // back to the view
var vertices = new gfx.VertexBuffer();
vertices.init(device, new gfx.VertexFormatNative([{name: 'a_position', type: 5126, num: 2}]), 35044,
              new Float32Array([-0.5, -0.5, 0.5, -0.5, 0.5, 0.5, -0.5, -0.5, 0.5, 0.5, -0.5, 0.5]), 6);
var program = new gfx.Program();
program.init(device, 'attribute vec2 a_position; void main() { gl_Position = vec4(a_position, 0.0, 1.0); }',
             'precision mediump float; void main() { gl_FragColor = vec4(1.0); }');
program.link();

var frames = 0;
function gameTick() {
    gl.getError();  // any __gl call during the frame
    device.setViewport(0, 0, 64, 64);
    device.clear({color: [1, 0, 0, 1]});
    device.setVertexBuffer(0, vertices);
    device.setProgram(program);
    device.draw(0, 6);
    if (++frames === 3) {
        // The script's texture got none of it: still the zeros it was made with.
        gl.bindFramebuffer(36160, offscreen);
        var texel = new Uint8Array(4);
        gl.readPixels(4, 4, 1, 1, 6408, 5121, texel);
        gl.bindFramebuffer(36160, null);
        checkEqual('the script frame buffer is untouched', Array.prototype.join.call(texel), '0,0,0,0');
        finish();
    }
}
