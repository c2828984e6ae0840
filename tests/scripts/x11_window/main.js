require('check.js');
require('webgl.js');
// Runs in a window under its own X server. The steps (signals) focus the
// window once it is mapped, as a window manager does (while keel may still
// be setting up), grab the keyboard for a moment, take the focus away and
// give it back, click the window's top right quarter and close the window. The game clears blue until it is
// paused, green once it has resumed, and paints the touched quarter red.
var program = colorProgram();
var color = gl.getUniformLocation(program, 'u_color');
var quarter = gl.createBuffer();
var frames = 0;
// The view reads every frame back for the window: the game's pack alignment
// must stay what it set, whatever the view reads with.
gl.pixelStorei(3333 /* PACK_ALIGNMENT */, 8);
var events = [];
var framesAtPause = -1;
var touches = [];
var touched = null;

jsb.onPause = function () {
    console.log('onPause');
    events.push('pause');
    framesAtPause = frames;
};
jsb.onResume = function () {
    console.log('onResume');
    events.push('resume');
    checkEqual('no frame ran while paused', frames, framesAtPause);
};

function describe(kind, list) {
    var parts = [];
    for (var i = 0; i < list.length; i++) {
        parts.push(list[i].identifier + '@' + list[i].clientX + ',' + list[i].clientY);
    }
    return kind + ' ' + parts.join(' ');
}
jsb.onTouchStart = function (list) { touches.push(describe('start', list)); };
jsb.onTouchMove = function (list) { touches.push(describe('move', list)); };
jsb.onTouchCancel = function (list) { touches.push(describe('cancel', list)); };
jsb.onTouchEnd = function (list) {
    touches.push(describe('end', list));
    touched = {x: list[0].clientX, y: list[0].clientY};
    checkEqual('the view is 32x32 points', window.innerWidth + 'x' + window.innerHeight, '32x32');
    check('frames ran before the pause', framesAtPause >= 3, 'paused at frame ' + framesAtPause);
    checkEqual('only the focus changes paused and resumed the game', events.join(), 'pause,resume');
    // Window pixel (48, 16) at content scale 2.
    checkEqual('the click is one touch, in view points', touches.join('; '), 'start 0@24,8; end 0@24,8');
    checkEqual('presented frames left the pack alignment as the game set it', readTwoRows(), '255,0,0,255 0,255,0,255');
    finish();
    console.log('touched');
};

function drawTouchedQuarter() {
    var right = touched.x >= window.innerWidth / 2;
    var top = touched.y < window.innerHeight / 2;
    var left = right ? 0 : -1;
    var bottom = top ? 0 : -1;
    gl.bindBuffer(GL.ARRAY_BUFFER, quarter);
    gl.bufferData(GL.ARRAY_BUFFER, new Float32Array([left, bottom, left + 1, bottom, left, bottom + 1,
                                                      left + 1, bottom + 1]), GL.STATIC_DRAW);
    gl.useProgram(program);
    gl.uniform4f(color, 1, 0, 0, 1);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0);
    gl.drawArrays(GL.TRIANGLE_STRIP, 0, 4);
}

// A red row under a green one, read as one column: with rows aligned to 8
// bytes the green pixel starts at byte 8.
function readTwoRows() {
    var SCISSOR_TEST = 3089;
    gl.bindFramebuffer(GL.FRAMEBUFFER, null);
    gl.enable(SCISSOR_TEST);
    gl.scissor(0, 0, 1, 1);
    gl.clearColor(1, 0, 0, 1);
    gl.clear(GL.COLOR_BUFFER_BIT);
    gl.scissor(0, 1, 1, 1);
    gl.clearColor(0, 1, 0, 1);
    gl.clear(GL.COLOR_BUFFER_BIT);
    gl.disable(SCISSOR_TEST);
    var column = new Uint8Array(12);
    gl.readPixels(0, 0, 1, 2, GL.RGBA, GL.UNSIGNED_BYTE, column);
    return Array.prototype.slice.call(column, 0, 4).join() + ' ' + Array.prototype.slice.call(column, 8, 12).join();
}

function gameTick() {
    frames++;
    gl.bindFramebuffer(GL.FRAMEBUFFER, null);
    gl.viewport(0, 0, 64, 64);
    if (events.length === 0) {
        gl.clearColor(0, 0, 1, 1);
    } else {
        gl.clearColor(0, 1, 0, 1);
    }
    gl.clear(GL.COLOR_BUFFER_BIT);
    if (touched !== null) {
        drawTouchedQuarter();
    }
    if (frames === 3) {
        console.log('running');
    }
}
