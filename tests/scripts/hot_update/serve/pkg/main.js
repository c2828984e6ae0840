require('check.js');
// Version 1.1, installed by the update of version 1.0 and run from the
// storage folder after the restart.
console.log('game 1.1 runs from the update, level ' +
            JSON.parse(jsb.fileUtils.getStringFromFile('data/level.json')).level);
var storage = jsb.fileUtils.getWritablePath() + 'hot-update';
var am = new jsb.AssetsManager('project.manifest', storage);
checkEqual('the installed version is loaded', am.getLocalManifest().getVersion(), '1.1');
checkEqual('this script came from the storage folder', jsb.fileUtils.fullPathForFilename('main.js'),
           storage + '/main.js');
checkEqual('the dot file is installed', jsb.fileUtils.getStringFromFile(storage + '/.config'), 'from the update\n');
checkEqual('the game folder still serves the rest', typeof jsb.fileUtils.getStringFromFile('check.js'), 'string');

am.setEventCallback(function (event) {
    var code = event.getEventCode();
    if (code === 5) {
        return;
    }
    checkEqual('nothing newer on the server', code, 4);
    finish();
    close();
});
am.checkUpdate();

function gameTick() {}
