// The bundled sample game: it reports what the runtime tells it, counts its
// frames and draws through the WebGL-style `__gl` object: a clear colour and
// the image keel.png from this folder on a quad that circles with time.
// Run it with tools/run.sh.
var frames = 0;
var lastReport = 0;

console.log('sample game: view ' + window.innerWidth + 'x' + window.innerHeight +
            ', platform ' + __getPlatform() + ' (' + __getOS() + ' ' + __getOSVersion() + ')' +
            ', language ' + __getCurrentLanguage() + ' (' + __getCurrentLanguageCode() + ')');

jsb.onResize = function (size) {
    console.log('sample game: resized to ' + size.width + 'x' + size.height + ' pixels');
    scene.width = size.width;
    scene.height = size.height;
};
jsb.onPause = function () {
    console.log('sample game: paused after ' + frames + ' frames');
};
jsb.onResume = function () {
    console.log('sample game: resumed');
};
jsb.onTouchStart = function (touches) {
    console.log('sample game: touch at ' + touches[0].clientX + ',' + touches[0].clientY);
};

// --- drawing with __gl ---

var gl = __gl;
var GL = {
    COLOR_BUFFER_BIT: 16384, TRIANGLE_STRIP: 5, FLOAT: 5126, UNSIGNED_BYTE: 5121, RGBA: 6408,
    ARRAY_BUFFER: 34962, STATIC_DRAW: 35044, VERTEX_SHADER: 35633, FRAGMENT_SHADER: 35632, LINK_STATUS: 35714,
    FRAMEBUFFER: 36160, TEXTURE_2D: 3553, TEXTURE0: 33984, TEXTURE_MIN_FILTER: 10241, TEXTURE_MAG_FILTER: 10240,
    TEXTURE_WRAP_S: 10242, TEXTURE_WRAP_T: 10243, LINEAR: 9729, CLAMP_TO_EDGE: 33071,
    UNPACK_FLIP_Y_WEBGL: 37440, BLEND: 3042, SRC_ALPHA: 770, ONE_MINUS_SRC_ALPHA: 771
};

function compileShader(type, source) {
    var shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    return shader;
}

var scene = {
    width: window.innerWidth * jsb.Device.getDevicePixelRatio(),
    height: window.innerHeight * jsb.Device.getDevicePixelRatio(),
    program: gl.createProgram(),
    // A unit quad; the vertex shader places and sizes it.
    quad: gl.createBuffer(),
    texture: null
};

gl.attachShader(scene.program, compileShader(GL.VERTEX_SHADER,
    'attribute vec2 a_corner; uniform vec2 u_center; uniform vec2 u_size; varying vec2 v_uv;' +
    'void main() { v_uv = a_corner; gl_Position = vec4(u_center + (a_corner - 0.5) * u_size, 0.0, 1.0); }'));
gl.attachShader(scene.program, compileShader(GL.FRAGMENT_SHADER,
    'precision mediump float; uniform sampler2D u_image; varying vec2 v_uv;' +
    'void main() { gl_FragColor = texture2D(u_image, v_uv); }'));
gl.bindAttribLocation(scene.program, 0, 'a_corner');
gl.linkProgram(scene.program);
if (!gl.getProgramParameter(scene.program, GL.LINK_STATUS)) {
    console.log('sample game: the program did not link: ' + gl.getProgramInfoLog(scene.program));
}
scene.center = gl.getUniformLocation(scene.program, 'u_center');
scene.size = gl.getUniformLocation(scene.program, 'u_size');
scene.image = gl.getUniformLocation(scene.program, 'u_image');

gl.bindBuffer(GL.ARRAY_BUFFER, scene.quad);
gl.bufferData(GL.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 0, 1, 1, 1]), GL.STATIC_DRAW);

jsb.loadImage('keel.png', function (image) {
    if (!image || !image.data) {
        console.log('sample game: keel.png did not load');
        return;
    }
    var texture = gl.createTexture();
    gl.bindTexture(GL.TEXTURE_2D, texture);
    // Image rows come top first; GL wants the bottom row first.
    gl.pixelStorei(GL.UNPACK_FLIP_Y_WEBGL, true);
    gl.texImage2D(GL.TEXTURE_2D, 0, image.glInternalFormat, image.width, image.height, 0, image.glFormat,
                  image.glType, image.data, 0);
    gl.pixelStorei(GL.UNPACK_FLIP_Y_WEBGL, false);
    gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.LINEAR);
    gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.LINEAR);
    gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_S, GL.CLAMP_TO_EDGE);
    gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_T, GL.CLAMP_TO_EDGE);
    scene.texture = texture;
    console.log('sample game: keel.png is ' + image.width + 'x' + image.height);
});

function draw(milliseconds) {
    gl.bindFramebuffer(GL.FRAMEBUFFER, null);
    gl.viewport(0, 0, scene.width, scene.height);
    gl.clearColor(0.11, 0.13, 0.2, 1);
    gl.clear(GL.COLOR_BUFFER_BIT);
    if (scene.texture === null) {
        return;
    }
    // The image keeps its square shape and circles the middle once in four seconds.
    var side = 0.5 * Math.min(scene.width, scene.height);
    var angle = milliseconds / 4000 * 2 * Math.PI;
    gl.useProgram(scene.program);
    gl.uniform2f(scene.center, 0.4 * Math.cos(angle), 0.4 * Math.sin(angle));
    gl.uniform2f(scene.size, 2 * side / scene.width, 2 * side / scene.height);
    gl.activeTexture(GL.TEXTURE0);
    gl.bindTexture(GL.TEXTURE_2D, scene.texture);
    gl.uniform1i(scene.image, 0);
    gl.enable(GL.BLEND);
    gl.blendFunc(GL.SRC_ALPHA, GL.ONE_MINUS_SRC_ALPHA);
    gl.bindBuffer(GL.ARRAY_BUFFER, scene.quad);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0);
    gl.drawArrays(GL.TRIANGLE_STRIP, 0, 4);
    gl.disable(GL.BLEND);
}

function gameTick(milliseconds) {
    frames++;
    if (milliseconds - lastReport >= 1000 || frames === 1) {
        lastReport = milliseconds;
        console.log('sample game: frame ' + frames + ' at ' + Math.round(milliseconds) + ' ms');
    }
    draw(milliseconds);
}
