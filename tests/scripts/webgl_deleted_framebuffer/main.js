require('check.js');
require('webgl.js');
// Deleting the bound frame buffer binds the view's own again, by the
// delete function and by the delete command: GL alone falls back to no
// frame buffer at all, which a headless view does not have, and every
// later clear, draw and read would fail. A deleted frame buffer is no
// frame buffer.
var program = colorProgram();
var color = gl.getUniformLocation(program, 'u_color');
var triangle = floatBuffer([-1, -1, 3, -1, -1, 3]);

function framebufferWithTexture() {
    var texture = gl.createTexture();
    gl.bindTexture(GL.TEXTURE_2D, texture);
    gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 4, 4, 0, GL.RGBA, GL.UNSIGNED_BYTE, null, 0);
    var framebuffer = gl.createFramebuffer();
    gl.bindFramebuffer(GL.FRAMEBUFFER, framebuffer);
    gl.framebufferTexture2D(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.TEXTURE_2D, texture, 0);
    return framebuffer;
}

function checkTheViewWorks(how) {
    checkEqual(how + ': complete', gl.checkFramebufferStatus(GL.FRAMEBUFFER).toString(16), '8cd5');
    gl.viewport(0, 0, 64, 64);
    gl.clearColor(0, 0, 1, 1);
    gl.clear(GL.COLOR_BUFFER_BIT);
    checkEqual(how + ': a clear', readPixel(40, 40), '0,0,255,255');
    gl.useProgram(program);
    gl.uniform4f(color, 1, 0, 0, 1);
    gl.bindBuffer(GL.ARRAY_BUFFER, triangle);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0);
    gl.drawArrays(GL.TRIANGLES, 0, 3);
    checkEqual(how + ': a draw', readPixel(40, 40), '255,0,0,255');
    checkEqual(how + ': no error', gl.getError(), GL.NO_ERROR);
    checkEqual(how + ': the view\'s own is no script object', gl.getParameter(GL.FRAMEBUFFER_BINDING), undefined);
}

var deleted = framebufferWithTexture();
checkEqual('a frame buffer', gl.isFramebuffer(deleted), true);
gl.deleteFramebuffer(deleted);
checkTheViewWorks('deleteFramebuffer');
checkEqual('a deleted one is none', gl.isFramebuffer(deleted), false);

var byCommand = framebufferWithTexture();
gl._flushCommands(2, new Float32Array([27, byCommand._id]), 0);
checkTheViewWorks('the delete command');
checkEqual('one deleted by command is none', gl.isFramebuffer(byCommand), false);

// Deleting one that is not bound leaves the binding alone.
var bound = framebufferWithTexture();
var other = gl.createFramebuffer();
gl.deleteFramebuffer(other);
checkEqual('the bound one stays bound', gl.getParameter(GL.FRAMEBUFFER_BINDING), bound);
gl.bindFramebuffer(GL.FRAMEBUFFER, null);
finish();

function gameTick() {}
