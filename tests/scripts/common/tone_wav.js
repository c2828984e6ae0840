// Sound files written by the audio script tests themselves.

// The bytes of a mono 16-bit WAV of a 440 Hz tone at 44,100 Hz.
function toneWav(frames) {
    var bytes = new Uint8Array(44 + frames * 2);
    var view = new DataView(bytes.buffer);
    function text(offset, s) {
        for (var i = 0; i < s.length; ++i) {
            bytes[offset + i] = s.charCodeAt(i);
        }
    }
    text(0, 'RIFF');
    view.setUint32(4, 36 + frames * 2, true);
    text(8, 'WAVEfmt ');
    view.setUint32(16, 16, true);
    view.setUint16(20, 1, true);
    view.setUint16(22, 1, true);
    view.setUint32(24, 44100, true);
    view.setUint32(28, 88200, true);
    view.setUint16(32, 2, true);
    view.setUint16(34, 16, true);
    text(36, 'data');
    view.setUint32(40, frames * 2, true);
    for (var i = 0; i < frames; ++i) {
        view.setInt16(44 + i * 2, Math.round(6000 * Math.sin(2 * Math.PI * 440 * i / 44100)), true);
    }
    return bytes;
}
