require('check.js');
require('webgl.js');
// The same picture twice: a red triangle over the lower left of each half
// of the view, on the green clear colour; the left one drawn by direct __gl
// calls, the right one by one batch of commands through _flushCommands.
var program = colorProgram();
var color = gl.getUniformLocation(program, 'u_color');
var triangle = floatBuffer([-1, -1, 1, -1, -1, 1]);
var programId = program._id;
var bufferId = triangle._id;

function drawDirectly() {
    gl.viewport(0, 0, 64, 64);
    gl.clearColor(0, 1, 0, 1);
    gl.clear(GL.COLOR_BUFFER_BIT);
    gl.viewport(0, 0, 32, 64);
    gl.useProgram(program);
    gl.uniform4fv(color, [1, 0, 0, 1]);
    gl.bindBuffer(GL.ARRAY_BUFFER, triangle);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0);
    gl.drawArrays(GL.TRIANGLES, 0, 3);
}

var commands = new Float32Array([
    97, 32, 0, 32, 64,            // viewport
    86, programId,                // useProgram
    80, color, 4, 1, 0, 0, 1,     // uniform4fv
    3, GL.ARRAY_BUFFER, bufferId, // bindBuffer
    41, 0,                        // enableVertexAttribArray
    96, 0, 2, GL.FLOAT, 0, 0, 0,  // vertexAttribPointer
    38, GL.TRIANGLES, 0, 3        // drawArrays
]);

var frames = 0;
function gameTick() {
    frames++;
    gl.bindFramebuffer(GL.FRAMEBUFFER, null);
    drawDirectly();
    gl._flushCommands(commands.length, commands, 0);
    if (frames === 1) {
        checkEqual('no error', gl.getError(), GL.NO_ERROR);
        checkEqual('the triangles match', readPixel(4, 4), readPixel(36, 4));
        checkEqual('the clear colour around them', readPixel(28, 60) + ' ' + readPixel(60, 60),
                   '0,255,0,255 0,255,0,255');
        checkEqual('the triangle is red', readPixel(36, 4), '255,0,0,255');
        // A clear as commands.
        gl._flushCommands(7, new Float32Array([15, 0, 0, 1, 1, 14, GL.COLOR_BUFFER_BIT]), 0);
        checkEqual('a clear', readPixel(36, 4), '0,0,255,255');
        // A clear that runs by mistake from here on shows white.
        gl.clearColor(1, 1, 1, 1);

        // Broken streams run nothing past the break and say why.
        gl._flushCommands(2, new Float32Array([14]), 0);
        checkEqual('a count beyond the array', gl.getError(), GL.INVALID_VALUE);
        gl._flushCommands(3, new Float32Array([15, 1, 1]), 0);
        checkEqual('a command beyond the count', gl.getError(), GL.INVALID_VALUE);
        gl._flushCommands(5, new Float32Array([4, 36009, 0, 14, GL.COLOR_BUFFER_BIT]), 0);
        checkEqual('a frame buffer target', gl.getError(), GL.INVALID_ENUM);
        gl._flushCommands(2, new Float32Array([2, 0]), 0);
        checkEqual('an unknown opcode', gl.getError(), GL.INVALID_ENUM);
        gl._flushCommands(3, new Float32Array([68, color, -1]), 0);
        checkEqual('a negative value count', gl.getError(), GL.INVALID_VALUE);
        gl._flushCommands(2, new Float32Array([14, GL.COLOR_BUFFER_BIT]), 'x');
        checkEqual('a string as third argument', gl.getError(), GL.NO_ERROR);
        checkEqual('and nothing was cleared', readPixel(36, 4), '0,0,255,255');
        gl._flushCommands(0, new Float32Array(0), 0);
        checkEqual('nothing to do', gl.getError(), GL.NO_ERROR);
        finish();
    }
}
