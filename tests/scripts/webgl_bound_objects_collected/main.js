require('check.js');
require('webgl.js');
// A buffer that only a vertex attribute still reads, and a texture that
// only a texture unit still holds, outlive their collected script objects:
// the draws of the next frames still work. Once unbound they go, at the
// end of the frame that collected them.
var program = compileProgram(
    'attribute vec2 a_position; void main() { gl_Position = vec4(a_position, 0.0, 1.0); }',
    'precision mediump float; uniform sampler2D u_texture;' +
    'void main() { gl_FragColor = texture2D(u_texture, vec2(0.5)); }');
gl.bindAttribLocation(program, 0, 'a_position');
gl.linkProgram(program);
gl.useProgram(program);
gl.uniform1i(gl.getUniformLocation(program, 'u_texture'), 1);
var spare = floatBuffer([-1, -1, 3, -1, -1, 3]);

(function () {
    floatBuffer([-1, -1, 3, -1, -1, 3]);
    gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0);
    gl.enableVertexAttribArray(0);
    gl.bindBuffer(GL.ARRAY_BUFFER, null);
    gl.activeTexture(GL.TEXTURE0 + 1);
    gl.bindTexture(GL.TEXTURE_2D, gl.createTexture());
    gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.NEAREST);
    gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 1, 1, 0, GL.RGBA, GL.UNSIGNED_BYTE,
                  new Uint8Array([255, 255, 255, 255]), 0);
    gl.activeTexture(GL.TEXTURE0);
})();
gl.drawArrays(GL.TRIANGLES, 0, 3);
checkEqual('the first draw', gl.getError(), GL.NO_ERROR);
jsb.garbageCollect();

var frame = 0;
function gameTick() {
    ++frame;
    clearView(64, 64, 1, 0, 0);
    gl.drawArrays(GL.TRIANGLES, 0, 3);
    if (frame <= 2) {
        checkEqual('frame ' + frame + ': the draw after the collection', gl.getError(), GL.NO_ERROR);
        checkEqual('frame ' + frame + ': the collected texture', readPixel(32, 32), '255,255,255,255');
    } else if (frame === 3) {
        console.log('unbinding them');
        gl.activeTexture(GL.TEXTURE0 + 1);
        gl.bindTexture(GL.TEXTURE_2D, null);
        gl.activeTexture(GL.TEXTURE0);
        gl.bindBuffer(GL.ARRAY_BUFFER, spare);
        gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0);
        jsb.garbageCollect();
    } else if (frame === 5) {
        finish();
    }
}
