require('check.js');
// A textured quad drawn through gfx every frame; the second frame of each
// run restarts the scripts, so the last frame is drawn after restarts.
// The screenshot's quarters show the 2 x 2 texture, flipped at upload.
var device = gfx.Device.getInstance();
var format = new gfx.VertexFormatNative([
    {name: 'a_position', type: 5126, num: 2},
    {name: 'a_uv0', type: 5126, num: 2}
]);
var vertices = new gfx.VertexBuffer();
vertices.init(device, format, 35044, new Float32Array([
    -1, -1, 0, 0,  1, -1, 1, 0,  1, 1, 1, 1,
    -1, -1, 0, 0,  1, 1, 1, 1,  -1, 1, 0, 1
]), 6);
var program = new gfx.Program();
program.init(device,
    'attribute vec2 a_position; attribute vec2 a_uv0; varying vec2 v_uv;' +
    'void main() { v_uv = a_uv0; gl_Position = vec4(a_position, 0.0, 1.0); }',
    'precision mediump float; uniform sampler2D u_texture; varying vec2 v_uv;' +
    'void main() { gl_FragColor = texture2D(u_texture, v_uv); }');
program.link();
// Rows top first: red, green over blue, white; flipY puts the first row at the top.
var texels = new Uint8Array([255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255]);
var texture = new gfx.Texture2D();
var made = texture.init(device, {
    width: 2, height: 2, glInternalFormat: 6408, glFormat: 6408, minFilter: 0, magFilter: 0,
    flipY: true, images: [texels]
});

var frames = 0;
function gameTick() {
    frames++;
    device.setFrameBuffer(null);
    device.setViewport(0, 0, 64, 64);
    device.clear({color: [0, 0, 0, 1], depth: 1});
    device.setVertexBuffer(0, vertices);
    device.setProgram(program);
    device.setTexture('u_texture', texture, 0);
    device.draw(0, 6);
    if (frames === 1) {
        checkEqual('the texture is made', made, true);
        checkEqual('its width', texture.getWidth(), 2);
        checkEqual('the script keeps its own rows', texels[0] + ',' + texels[8], '255,0');
        checkEqual('the vertex buffer size', vertices._bytes, 96);
        check('the program has an id', typeof program.getID() === 'number');
        check('the draw counted', device.getDrawCalls() >= 1);
        finish();
    } else if (frames === 2) {
        __restartVM();
    }
}
