require('check.js');
require('webgl.js');
// A textured quad over the whole view, its texture uploaded through __gl
// from a 2 x 2 PNG read by jsb.loadImage (rows top first: red, green over
// blue, white), flipped at upload so the first row lands at the top. The
// game ends itself once it has drawn the quad: the screenshot shows that frame.
var program = compileProgram(
    'attribute vec2 a_position; varying vec2 v_uv;' +
    'void main() { v_uv = a_position * 0.5 + 0.5; gl_Position = vec4(a_position, 0.0, 1.0); }',
    'precision mediump float; uniform sampler2D u_texture; varying vec2 v_uv;' +
    'void main() { gl_FragColor = texture2D(u_texture, v_uv); }');
var quad = floatBuffer([-1, -1, 1, -1, -1, 1, 1, 1]);
var texture = null;
var image = null;

jsb.loadImage('quad.png', function (loaded) {
    image = loaded;
    texture = gl.createTexture();
    gl.bindTexture(GL.TEXTURE_2D, texture);
    gl.pixelStorei(GL.UNPACK_FLIP_Y_WEBGL, true);
    gl.texImage2D(GL.TEXTURE_2D, 0, loaded.glInternalFormat, loaded.width, loaded.height, 0, loaded.glFormat,
                  loaded.glType, loaded.data, 0);
    gl.pixelStorei(GL.UNPACK_FLIP_Y_WEBGL, false);
    gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.NEAREST);
    gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.NEAREST);
    gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_S, GL.CLAMP_TO_EDGE);
    gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_T, GL.CLAMP_TO_EDGE);
});

var checked = false;
function gameTick() {
    gl.viewport(0, 0, 64, 64);
    gl.clearColor(0, 0, 0, 1);
    gl.clear(GL.COLOR_BUFFER_BIT);
    if (texture === null) {
        return;
    }
    gl.useProgram(program);
    gl.activeTexture(GL.TEXTURE0);
    gl.bindTexture(GL.TEXTURE_2D, texture);
    gl.uniform1i(gl.getUniformLocation(program, 'u_texture'), 0);
    gl.bindBuffer(GL.ARRAY_BUFFER, quad);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 8, 0);
    gl.drawArrays(GL.TRIANGLE_STRIP, 0, 4);
    if (!checked) {
        checked = true;
        checkEqual('the image size', image.width + 'x' + image.height, '2x2');
        checkEqual('its format', image.glFormat, GL.RGBA);
        checkEqual('no error', gl.getError(), GL.NO_ERROR);
        // GL rows go bottom up: the flipped upload put blue and white at the bottom.
        checkEqual('bottom left', readPixel(16, 16), '0,0,255,255');
        checkEqual('top right', readPixel(48, 48), '0,255,0,255');
        // The flip worked on a copy: the script's pixels stay as loaded, red first.
        checkEqual('the script\'s pixels are as loaded', image.data[0] + ',' + image.data[2], '255,0');
        check('the texture is one', gl.isTexture(texture) && !gl.isBuffer(texture));
        finish();
        close();
    }
}
