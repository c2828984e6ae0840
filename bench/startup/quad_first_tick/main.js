// Start-up bench game: its first tick draws a textured quad through __gl,
// reads one pixel back (the draw has then really run) and ends.
var gl = __gl;
var GL = {
    TRIANGLE_STRIP: 5, COLOR_BUFFER_BIT: 16384, UNSIGNED_BYTE: 5121, FLOAT: 5126, RGBA: 6408,
    TEXTURE_2D: 3553, TEXTURE0: 33984, TEXTURE_MIN_FILTER: 10241, TEXTURE_MAG_FILTER: 10240, NEAREST: 9728,
    ARRAY_BUFFER: 34962, STATIC_DRAW: 35044, VERTEX_SHADER: 35633, FRAGMENT_SHADER: 35632
};

function shader(type, source) {
    var s = gl.createShader(type);
    gl.shaderSource(s, source);
    gl.compileShader(s);
    return s;
}

function holdForMemorySample() {
    // As in the other bench game: with "hold" beside this file, wait for
    // "release" (at most ten seconds) while the bench reads the memory.
    var files = jsb.fileUtils;
    if (!files.isFileExist('hold')) {
        return;
    }
    var release = files.fullPathForFilename('hold').replace(/hold$/, 'release');
    var until = Date.now() + 10000;
    while (!files.isFileExist(release) && Date.now() < until) {
    }
}

function gameTick() {
    // The bench takes the time of the first tick from this line.
    console.log('bench: first tick at ' + Date.now());
    var program = gl.createProgram();
    gl.attachShader(program, shader(GL.VERTEX_SHADER,
        'attribute vec2 a_position; varying vec2 v_uv;' +
        'void main() { v_uv = a_position * 0.5 + 0.5; gl_Position = vec4(a_position, 0.0, 1.0); }'));
    gl.attachShader(program, shader(GL.FRAGMENT_SHADER,
        'precision mediump float; uniform sampler2D u_texture; varying vec2 v_uv;' +
        'void main() { gl_FragColor = texture2D(u_texture, v_uv); }'));
    gl.bindAttribLocation(program, 0, 'a_position');
    gl.linkProgram(program);

    var texture = gl.createTexture();
    gl.bindTexture(GL.TEXTURE_2D, texture);
    gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 2, 2, 0, GL.RGBA, GL.UNSIGNED_BYTE,
                  new Uint8Array([255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255]), 0);
    gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.NEAREST);
    gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.NEAREST);

    var quad = gl.createBuffer();
    gl.bindBuffer(GL.ARRAY_BUFFER, quad);
    gl.bufferData(GL.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), GL.STATIC_DRAW);

    gl.viewport(0, 0, window.innerWidth, window.innerHeight);
    gl.clearColor(0, 0, 0, 1);
    gl.clear(GL.COLOR_BUFFER_BIT);
    gl.useProgram(program);
    gl.activeTexture(GL.TEXTURE0);
    gl.uniform1i(gl.getUniformLocation(program, 'u_texture'), 0);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 8, 0);
    gl.drawArrays(GL.TRIANGLE_STRIP, 0, 4);
    var pixel = new Uint8Array(4);
    gl.readPixels(0, 0, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, pixel);
    // The bottom-left texel is red; the clear colour black.
    if (pixel[0] !== 255 || pixel[1] !== 0) {
        console.log('bench: the quad was not drawn (' + Array.prototype.join.call(pixel, ',') + ')');
    }
    holdForMemorySample();
    close();
}
