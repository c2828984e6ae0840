// The bundled sample game: it reports what the runtime tells it and counts
// its frames. Run it with tools/run.sh.
var frames = 0;
var lastReport = 0;

console.log('sample game: view ' + window.innerWidth + 'x' + window.innerHeight +
            ', platform ' + __getPlatform() + ' (' + __getOS() + ' ' + __getOSVersion() + ')' +
            ', language ' + __getCurrentLanguage() + ' (' + __getCurrentLanguageCode() + ')');

jsb.onResize = function (size) {
    console.log('sample game: resized to ' + size.width + 'x' + size.height + ' pixels');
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

function gameTick(milliseconds) {
    frames++;
    if (milliseconds - lastReport >= 1000 || frames === 1) {
        lastReport = milliseconds;
        console.log('sample game: frame ' + frames + ' at ' + Math.round(milliseconds) + ' ms');
    }
}
