require('check.js');
require('webgl.js');
// Uploads with UNPACK_FLIP_Y_WEBGL and UNPACK_PREMULTIPLY_ALPHA_WEBGL work
// on a copy: the script's array stays as it was, so uploading it again
// uploads the same picture.
var texture = gl.createTexture();
gl.bindTexture(GL.TEXTURE_2D, texture);
var framebuffer = gl.createFramebuffer();

// The texture's two texels, bottom first, read through a frame buffer.
function texels() {
    gl.bindFramebuffer(GL.FRAMEBUFFER, framebuffer);
    gl.framebufferTexture2D(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.TEXTURE_2D, texture, 0);
    var read = readPixel(0, 0) + ' ' + readPixel(0, 1);
    gl.bindFramebuffer(GL.FRAMEBUFFER, null);
    return read;
}

// One column of two rows: opaque red first, then half-transparent blue.
var rows = new Uint8Array([255, 0, 0, 255, 0, 0, 255, 128]);
var original = Array.prototype.join.call(rows);
gl.pixelStorei(GL.UNPACK_FLIP_Y_WEBGL, 1);
gl.pixelStorei(37441, 1);
// Flipped, the first row is the top one; premultiplied, the blue is halved.
var expected = '0,0,128,128 255,0,0,255';
[
    ['texImage2D', function () { gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 1, 2, 0, GL.RGBA, GL.UNSIGNED_BYTE, rows, 0); }],
    ['texImage2D again', function () { gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 1, 2, 0, GL.RGBA, GL.UNSIGNED_BYTE, rows, 0); }],
    ['texSubImage2D', function () { gl.texSubImage2D(GL.TEXTURE_2D, 0, 0, 0, 1, 2, GL.RGBA, GL.UNSIGNED_BYTE, rows, 0); }],
    ['texSubImage2D again', function () { gl.texSubImage2D(GL.TEXTURE_2D, 0, 0, 0, 1, 2, GL.RGBA, GL.UNSIGNED_BYTE, rows, 0); }]
].forEach(function (upload) {
    upload[1]();
    checkEqual(upload[0] + ': the array', Array.prototype.join.call(rows), original);
    checkEqual(upload[0] + ': the texels', texels(), expected);
});
gl.pixelStorei(GL.UNPACK_FLIP_Y_WEBGL, 0);
gl.pixelStorei(37441, 0);
checkEqual('no error', gl.getError(), GL.NO_ERROR);
finish();

function gameTick() {}
