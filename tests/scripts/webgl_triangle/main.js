require('check.js');
require('webgl.js');
// A clear colour and a red triangle over the lower left half, drawn every
// frame through __gl; the second frame restarts the scripts, so the last
// frames are drawn by the second start.
var program = colorProgram();
var color = gl.getUniformLocation(program, 'u_color');
// Lower left half of the view.
var triangle = floatBuffer([-1, -1, 1, -1, -1, 1]);
var frames = 0;

function gameTick() {
    frames++;
    clearView(64, 64, 0, 0, 1);
    gl.useProgram(program);
    gl.uniform4f(color, 1, 0, 0, 1);
    gl.bindBuffer(GL.ARRAY_BUFFER, triangle);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0);
    gl.drawArrays(GL.TRIANGLES, 0, 3);
    if (frames === 1) {
        checkEqual('no error', gl.getError(), GL.NO_ERROR);
        checkEqual('the triangle', readPixel(8, 8), '255,0,0,255');
        checkEqual('the clear colour', readPixel(56, 56), '0,0,255,255');
        checkEqual('the program is current', gl.getParameter(35725), program);
        check('the location is a number', typeof color === 'number');
        finish();
    } else if (frames === 2) {
        __restartVM();
    }
}
