// Helpers of the `__gl` script tests: the GL constants they use, a program
// from two shader sources, a buffer of floats and one pixel read back.
var gl = __gl;
var GL = {
    NO_ERROR: 0, INVALID_ENUM: 1280, INVALID_VALUE: 1281, INVALID_OPERATION: 1282,
    TRIANGLES: 4, TRIANGLE_STRIP: 5, COLOR_BUFFER_BIT: 16384,
    BYTE: 5120, UNSIGNED_BYTE: 5121, UNSIGNED_SHORT: 5123, FLOAT: 5126,
    RGBA: 6408, RGB: 6407, ALPHA: 6406, TEXTURE_2D: 3553, TEXTURE0: 33984,
    TEXTURE_MIN_FILTER: 10241, TEXTURE_MAG_FILTER: 10240, TEXTURE_WRAP_S: 10242, TEXTURE_WRAP_T: 10243,
    NEAREST: 9728, CLAMP_TO_EDGE: 33071,
    ARRAY_BUFFER: 34962, ELEMENT_ARRAY_BUFFER: 34963, STATIC_DRAW: 35044,
    FRAGMENT_SHADER: 35632, VERTEX_SHADER: 35633, COMPILE_STATUS: 35713, LINK_STATUS: 35714,
    FRAMEBUFFER: 36160, COLOR_ATTACHMENT0: 36064, FRAMEBUFFER_COMPLETE: 36053, FRAMEBUFFER_BINDING: 36006,
    UNPACK_FLIP_Y_WEBGL: 37440, BLEND: 3042, CULL_FACE: 2884
};

function compileProgram(vertexSource, fragmentSource) {
    var vs = gl.createShader(GL.VERTEX_SHADER);
    gl.shaderSource(vs, vertexSource);
    gl.compileShader(vs);
    var fs = gl.createShader(GL.FRAGMENT_SHADER);
    gl.shaderSource(fs, fragmentSource);
    gl.compileShader(fs);
    var program = gl.createProgram();
    gl.attachShader(program, vs);
    gl.attachShader(program, fs);
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, GL.LINK_STATUS)) {
        console.log('link failed: ' + gl.getProgramInfoLog(program) + gl.getShaderInfoLog(vs) +
                    gl.getShaderInfoLog(fs));
    }
    return program;
}

function floatBuffer(values) {
    var buffer = gl.createBuffer();
    gl.bindBuffer(GL.ARRAY_BUFFER, buffer);
    gl.bufferData(GL.ARRAY_BUFFER, new Float32Array(values), GL.STATIC_DRAW);
    return buffer;
}

// The colour at (x, y) of the bound frame buffer, bottom row 0, as "r,g,b,a".
function readPixel(x, y) {
    var pixel = new Uint8Array(4);
    gl.readPixels(x, y, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, pixel);
    return Array.prototype.join.call(pixel, ',');
}

// A program that fills with one colour (uniform u_color) at 2D positions (attribute 0).
function colorProgram() {
    var program = compileProgram(
        'attribute vec2 a_position; void main() { gl_Position = vec4(a_position, 0.0, 1.0); }',
        'precision mediump float; uniform vec4 u_color; void main() { gl_FragColor = u_color; }');
    gl.bindAttribLocation(program, 0, 'a_position');
    gl.linkProgram(program);
    return program;
}
