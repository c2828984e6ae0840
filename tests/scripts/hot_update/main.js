require('check.js');
// Version 1.0 of the game: it updates itself from the test's server through
// jsb.AssetsManager, then restarts into the version it downloaded (whose
// main.js, in serve/pkg/, goes on with the checks and ends the game).
console.log('game 1.0 starts, level ' + JSON.parse(jsb.fileUtils.getStringFromFile('data/level.json')).level);
var storage = jsb.fileUtils.getWritablePath() + 'hot-update';
var am = new jsb.AssetsManager('project.manifest', storage);
var milestones = [];
var verified = [];
var frames = 0;
var restartAt = 0;
checkEqual('the game starts at its own version', am.getLocalManifest().getVersion(), '1.0');
checkEqual('the storage folder', am.getStoragePath(), storage + '/');

am.setVerifyCallback(function (path, asset) {
    verified.push(asset.path);
    return path === storage + '_temp/' + asset.path && this === am;
});
am.setEventCallback(function (event) {
    var code = event.getEventCode();
    if (code === 5) {
        return;
    }
    milestones.push(code);
    if (code === 8) {
        checkEqual('the events of the update', milestones.join(), '3,6,6,6,8');
        checkEqual('each file was verified', verified.sort().join(), '.config,data/level.json,main.js');
        checkEqual('every file counted', [event.getDownloadedFiles(), event.getTotalFiles()].join(), '3,3');
        checkEqual('the downloaded version is installed', am.getLocalManifest().getVersion(), '1.1');
        checkEqual('the storage folder comes first', jsb.fileUtils.getSearchPaths()[0], storage + '/');
        finish();
        restartAt = frames + 2;
    } else if (code !== 3 && code !== 6) {
        check('the update goes through', false, 'event ' + code + ': ' + event.getMessage());
        finish();
        close();
    }
});
am.update();

function gameTick() {
    frames++;
    if (restartAt !== 0 && frames === restartAt) {
        __restartVM();
    }
}
