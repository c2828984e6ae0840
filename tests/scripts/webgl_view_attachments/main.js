require('check.js');
require('webgl.js');
// Attachment calls while the view's own frame buffer is bound are refused
// (INVALID_OPERATION) and change nothing: the view keeps its attachments,
// clears and reads as before, and still shows its frames.
var RENDERBUFFER = 36161;
var renderbuffer = gl.createRenderbuffer();
gl.bindRenderbuffer(RENDERBUFFER, renderbuffer);
gl.renderbufferStorage(RENDERBUFFER, 32854, 4, 4);
var texture = gl.createTexture();
gl.bindTexture(GL.TEXTURE_2D, texture);
gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 4, 4, 0, GL.RGBA, GL.UNSIGNED_BYTE, null, 0);
gl.bindFramebuffer(GL.FRAMEBUFFER, null);

var cases = [
    ['detaching the colour', function () {
        gl.framebufferRenderbuffer(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, RENDERBUFFER, null);
    }],
    ['a render buffer as colour', function () {
        gl.framebufferRenderbuffer(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, RENDERBUFFER, renderbuffer);
    }],
    ['depth and stencil', function () {
        gl.framebufferRenderbuffer(GL.FRAMEBUFFER, 33306, RENDERBUFFER, null);
    }],
    ['a texture as colour', function () {
        gl.framebufferTexture2D(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.TEXTURE_2D, texture, 0);
    }],
    ['detaching the colour texture', function () {
        gl.framebufferTexture2D(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.TEXTURE_2D, null, 0);
    }],
    ['the render buffer command', function () {
        gl._flushCommands(5, new Float32Array([44, GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, RENDERBUFFER, 0]), 0);
    }],
    ['the texture command', function () {
        gl._flushCommands(6, new Float32Array([45, GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.TEXTURE_2D,
                                               texture._id, 0]), 0);
    }]
];
cases.forEach(function (c) {
    c[1]();
    checkEqual(c[0] + ': refused', gl.getError(), GL.INVALID_OPERATION);
    checkEqual(c[0] + ': the view is complete', gl.checkFramebufferStatus(GL.FRAMEBUFFER), GL.FRAMEBUFFER_COMPLETE);
});
gl.viewport(0, 0, 64, 64);
gl.clearColor(1, 0, 0, 1);
gl.clear(GL.COLOR_BUFFER_BIT);
checkEqual('a clear of the view', readPixel(0, 0), '255,0,0,255');
checkEqual('no error', gl.getError(), GL.NO_ERROR);
finish();

function gameTick() {
    clearView(64, 64, 0, 1, 0);
}
