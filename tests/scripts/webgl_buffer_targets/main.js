require('check.js');
require('webgl.js');
// Only the buffer targets WebGL 1 has: a buffer bound to one of GL ES 3's
// others would stay bound, and the device's texture uploads would read
// from it (pixel unpack) instead of the pixels given. Refused directly and
// as commands; the device's white texture then draws white.
var buffer = gl.createBuffer();
// pixel pack, pixel unpack, copy read, copy write, transform feedback, uniform
[0x88EB, 0x88EC, 0x8F36, 0x8F37, 0x8C8E, 0x8A11].forEach(function (target) {
    var name = '0x' + target.toString(16);
    gl.bindBuffer(target, buffer);
    checkEqual('bindBuffer(' + name + ')', gl.getError(), GL.INVALID_ENUM);
    gl._flushCommands(3, new Float32Array([3, target, buffer._id]), 0);
    checkEqual('the bindBuffer command of ' + name, gl.getError(), GL.INVALID_ENUM);
    gl.bufferSubData(target, 0, new Uint8Array(1));
    checkEqual('bufferSubData(' + name + ')', gl.getError(), GL.INVALID_ENUM);
});
gl.bindBuffer(GL.ARRAY_BUFFER, buffer);
gl.bindBuffer(GL.ELEMENT_ARRAY_BUFFER, buffer);
gl._flushCommands(6, new Float32Array([3, GL.ARRAY_BUFFER, 0, 3, GL.ELEMENT_ARRAY_BUFFER, 0]), 0);
checkEqual('the targets WebGL has', gl.getError(), GL.NO_ERROR);
finish();

var device = gfx.Device.getInstance();
var texture = new gfx.Texture2D();
texture.init(device, {width: 1, height: 1, glInternalFormat: 6408, glFormat: 6408,
                      images: [new Uint8Array([255, 255, 255, 255])]});
var vertices = new gfx.VertexBuffer();
vertices.init(device, new gfx.VertexFormatNative([{name: 'a_position', type: 5126, num: 2}]), 35044,
              new Float32Array([-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1]), 6);
var program = new gfx.Program();
program.init(device, 'attribute vec2 a_position; void main() { gl_Position = vec4(a_position, 0.0, 1.0); }',
             'precision mediump float; uniform sampler2D u_texture;' +
             'void main() { gl_FragColor = texture2D(u_texture, vec2(0.5)); }');
program.link();

function gameTick() {
    device.setViewport(0, 0, 64, 64);
    device.clear({color: [1, 0, 0, 1]});
    device.setVertexBuffer(0, vertices);
    device.setProgram(program);
    device.setTexture('u_texture', texture, 0);
    device.draw(0, 6);
}
