require('check.js');
require('webgl.js');
// The error rules of __gl: exact argument counts, argument kinds, the
// pending WebGL error that getError hands out before GL's own, and the
// object kinds each function takes.
var program = colorProgram();
var buffer = floatBuffer([-1, -1, 1, -1, -1, 1]);
var texture = gl.createTexture();

// [what, call, the getError that follows]
var cases = [
    ['extra arguments are a count failure', function () { gl.clear(GL.COLOR_BUFFER_BIT, 1); }, GL.NO_ERROR],
    ['a string for a number', function () { gl.activeTexture('33984'); }, GL.NO_ERROR],
    ['enable(undefined)', function () { gl.enable(undefined); }, GL.INVALID_ENUM],
    ['enable of a texture target', function () { gl.enable(GL.TEXTURE_2D); }, GL.INVALID_ENUM],
    ['disable passes any cap to GL', function () { gl.disable(GL.TEXTURE_2D); }, GL.INVALID_ENUM],
    ['blendEquation', function () { gl.blendEquation(0); }, GL.INVALID_ENUM],
    ['constant colour with constant alpha', function () { gl.blendFunc(32771, 32770); }, GL.INVALID_OPERATION],
    ['only the RGB pair is checked', function () { gl.blendFuncSeparate(1, 0, 32769, 32771); }, GL.NO_ERROR],
    ['depthRange(1, 0)', function () { gl.depthRange(1, 0); }, GL.INVALID_OPERATION],
    ['bindFramebuffer target', function () { gl.bindFramebuffer(36009, null); }, GL.INVALID_ENUM],
    ['bindTexture target', function () { gl.bindTexture(0, texture); }, GL.INVALID_ENUM],
    ['a buffer where a texture goes', function () { gl.bindTexture(GL.TEXTURE_2D, buffer); }, GL.INVALID_VALUE],
    ['deleting a buffer as a texture', function () { gl.deleteTexture(buffer); }, GL.INVALID_VALUE],
    ['a plain object is no WebGL object', function () { gl.bindTexture(GL.TEXTURE_2D, {}); }, GL.NO_ERROR],
    ['createShader(0)', function () { checkEqual('no shader', gl.createShader(0), undefined); }, GL.INVALID_ENUM],
    ['checkFramebufferStatus(0)', function () { checkEqual('status 0', gl.checkFramebufferStatus(0), 0); },
     GL.INVALID_ENUM],
    ['bufferData usage', function () { gl.bufferData(GL.ARRAY_BUFFER, 8, 0); }, GL.INVALID_ENUM],
    ['pixelStorei of an unknown name', function () { gl.pixelStorei(37442, 1); }, GL.INVALID_ENUM],
    ['texImage2D type', function () { gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 1, 1, 0, GL.RGBA, GL.FLOAT, null, 0); },
     GL.INVALID_ENUM],
    ['texImage2D formats differ', function () {
        gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 1, 1, 0, GL.RGB, GL.UNSIGNED_BYTE, null, 0);
    }, GL.INVALID_OPERATION],
    ['texImage2D pixels too short', function () {
        gl.bindTexture(GL.TEXTURE_2D, texture);
        gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 2, 2, 0, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(15), 0);
    }, GL.INVALID_OPERATION],
    ['uniformMatrix4fv of 20 values', function () {
        gl.useProgram(program);
        gl.uniformMatrix4fv(gl.getUniformLocation(program, 'u_color'), false, new Float32Array(20));
    }, GL.INVALID_VALUE],
    ['vertexAttribPointer stride', function () { gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 256, 0); },
     GL.INVALID_VALUE],
    ['vertexAttribPointer alignment', function () { gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 10, 0); },
     GL.INVALID_OPERATION],
    ['vertexAttrib4fv of two values', function () { gl.vertexAttrib4fv(1, [1, 2]); }, GL.INVALID_VALUE],
    ['drawArrays past the buffer', function () {
        gl.useProgram(program);
        gl.bindBuffer(GL.ARRAY_BUFFER, buffer);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0);
        gl.drawArrays(GL.TRIANGLES, 0, 4);
    }, GL.INVALID_OPERATION],
    ['drawArrays from a negative first', function () { gl.drawArrays(GL.TRIANGLES, -1, 3); }, GL.INVALID_VALUE],
    ['drawElements of an odd offset', function () { gl.drawElements(GL.TRIANGLES, 3, GL.UNSIGNED_SHORT, 1); },
     GL.INVALID_OPERATION],
    ['drawElements of 32-bit indices', function () { gl.drawElements(GL.TRIANGLES, 3, 5125, 0); }, GL.INVALID_ENUM],
    ['a draw within the buffer', function () { gl.drawArrays(GL.TRIANGLES, 0, 3); }, GL.NO_ERROR],
];

cases.forEach(function (c) {
    c[1]();
    checkEqual(c[0], gl.getError(), c[2]);
});

// Two failed checks: the later one is handed out, then GL's own.
gl.enable(0);
gl.depthRange(1, 0);
checkEqual('the later pending error', gl.getError(), GL.INVALID_OPERATION);
checkEqual('then none', gl.getError(), GL.NO_ERROR);

checkEqual('isBuffer of a texture', gl.isBuffer(texture), false);
checkEqual('isBuffer(null)', gl.isBuffer(null), false);
checkEqual('the buffer lives on', gl.isBuffer(buffer), true);
checkEqual('an absent uniform', gl.getUniformLocation(program, 'absent'), null);
checkEqual('an absent attribute', gl.getAttribLocation(program, 'absent'), -1);
checkEqual('getShaderPrecisionFormat', JSON.stringify(gl.getShaderPrecisionFormat(GL.VERTEX_SHADER, 36341)),
           '{"rangeMin":31,"rangeMax":30,"precision":0}');
checkEqual('an unknown getParameter name', gl.getParameter(35660), null);
checkEqual('the viewport', gl.getParameter(2978) instanceof Int32Array, true);
checkEqual('no constants on __gl', gl.TEXTURE_2D, undefined);
checkEqual('nothing pending', gl.getError(), GL.NO_ERROR);
finish();

function gameTick() {}
