require('check.js');
require('webgl.js');
// A frame buffer with an 8 x 8 texture attached: cleared green with a red
// triangle over its lower left half, read back with readPixels, then drawn
// over the right half of the view (the left half keeps the clear colour).
var colors = colorProgram();
var colorLocation = gl.getUniformLocation(colors, 'u_color');
var textured = compileProgram(
    'attribute vec2 a_position; varying vec2 v_uv;' +
    'void main() { v_uv = a_position * 0.5 + 0.5; gl_Position = vec4(a_position, 0.0, 1.0); }',
    'precision mediump float; uniform sampler2D u_texture; varying vec2 v_uv;' +
    'void main() { gl_FragColor = texture2D(u_texture, v_uv); }');
var triangle = floatBuffer([-1, -1, 1, -1, -1, 1]);
var quad = floatBuffer([-1, -1, 1, -1, -1, 1, 1, 1]);

var target = gl.createTexture();
gl.bindTexture(GL.TEXTURE_2D, target);
gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 8, 8, 0, GL.RGBA, GL.UNSIGNED_BYTE, null, 0);
gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.NEAREST);
gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.NEAREST);
var framebuffer = gl.createFramebuffer();
gl.bindFramebuffer(GL.FRAMEBUFFER, framebuffer);
gl.framebufferTexture2D(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.TEXTURE_2D, target, 0);
checkEqual('complete', gl.checkFramebufferStatus(GL.FRAMEBUFFER), GL.FRAMEBUFFER_COMPLETE);
checkEqual('the bound frame buffer', gl.getParameter(GL.FRAMEBUFFER_BINDING), framebuffer);
checkEqual('the attached texture', gl.getFramebufferAttachmentParameter(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, 36049),
           target);

gl.viewport(0, 0, 8, 8);
gl.clearColor(0, 1, 0, 1);
gl.clear(GL.COLOR_BUFFER_BIT);
gl.useProgram(colors);
gl.uniform4f(colorLocation, 1, 0, 0, 1);
gl.bindBuffer(GL.ARRAY_BUFFER, triangle);
gl.enableVertexAttribArray(0);
gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0);
gl.drawArrays(GL.TRIANGLES, 0, 3);

var pixels = new Uint8Array(8 * 8 * 4);
gl.readPixels(0, 0, 8, 8, GL.RGBA, GL.UNSIGNED_BYTE, pixels);
checkEqual('read back: the triangle', Array.prototype.slice.call(pixels, 0, 4).join(), '255,0,0,255');
checkEqual('read back: the clear colour', Array.prototype.slice.call(pixels, 63 * 4, 64 * 4).join(), '0,255,0,255');
// A destination too small for the rectangle is refused, untouched.
var small = new Uint8Array(8 * 8 * 4 - 1);
gl.readPixels(0, 0, 8, 8, GL.RGBA, GL.UNSIGNED_BYTE, small);
checkEqual('too small a destination', gl.getError(), GL.INVALID_OPERATION);
checkEqual('left untouched', small[0], 0);
checkEqual('no error after', gl.getError(), GL.NO_ERROR);

gl.bindFramebuffer(GL.FRAMEBUFFER, null);
checkEqual('the view\'s own frame buffer is no script object', gl.getParameter(GL.FRAMEBUFFER_BINDING), undefined);
finish();

function gameTick() {
    clearView(64, 64, 0, 0, 1);
    gl.viewport(32, 0, 32, 64);
    gl.useProgram(textured);
    gl.activeTexture(GL.TEXTURE0);
    gl.bindTexture(GL.TEXTURE_2D, target);
    gl.uniform1i(gl.getUniformLocation(textured, 'u_texture'), 0);
    gl.bindBuffer(GL.ARRAY_BUFFER, quad);
    gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0);
    gl.drawArrays(GL.TRIANGLE_STRIP, 0, 4);
}
