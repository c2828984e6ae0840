require('check.js');
// Files may not grow past 64 KiB here (ulimit -f). A write past that fails
// and says so, what was stored before stays, and the game goes on.
var ls = sys.localStorage;
var fu = jsb.fileUtils || (jsb.fileUtils = jsb.FileUtils.getInstance());
var big = new Array(300001).join('b');
ls.setItem('small', 'kept');
ls.setItem('big', big);
checkEqual('a value past the limit', ls.getItem('big'), null);
var path = fu.getWritablePath() + 'save.txt';
check('a small file', fu.writeStringToFile('keep me', path));
checkEqual('writeStringToFile past the limit', fu.writeStringToFile(big, path), false);
checkEqual('writeDataToFile past the limit', fu.writeDataToFile(new Uint8Array(300000), path), false);
checkEqual('the file written before', fu.getStringFromFile(path), 'keep me');
var frames = 0;
function gameTick() {
    if (++frames === 3) {
        checkEqual('a value stored before', ls.getItem('small'), 'kept');
        finish();
    }
}
