require('check.js');
// Two hot updates whose commits a crash cut short, as they lie on the disk:
// one before its new manifest went in, one after. The first run lays them
// out and restarts; the next start finishes or undoes both before any
// script runs, so the second run finds each folder on one version, with no
// manager made for it.
var fu = jsb.fileUtils;
var data = fu.getWritablePath();
var files = 10;

function census(folder) {
    var counts = {};
    for (var i = 0; i < files; i++) {
        var version = fu.getStringFromFile(data + folder + 'f/' + i + '.txt');
        counts[version] = (counts[version] || 0) + 1;
    }
    return JSON.stringify(counts);
}

// Version 1.1 installed in `folder`, a commit of 1.2 under way with its
// first `moved` files moved in (their 1.1 copies in the backup folder).
function layOut(folder, moved, manifestIn) {
    var storage = data + folder;
    var base = storage.slice(0, -1);
    [storage, storage + 'f/', base + '_backup/', base + '_backup/f/', base + '_temp/', base + '_temp/f/']
        .forEach(function (path) { fu.createDirectory(path); });
    var journal = 'keel-commit 1\n';
    for (var i = 0; i < files; i++) {
        var name = 'f/' + i + '.txt';
        journal += '11 ' + name + '\n';
        if (i < moved) {
            fu.writeStringToFile('1.1', base + '_backup/' + name);
            fu.writeStringToFile('1.2', storage + name);
        } else {
            fu.writeStringToFile('1.1', storage + name);
            fu.writeStringToFile('1.2', base + '_temp/' + name);
        }
    }
    fu.writeStringToFile('{"version": "' + (manifestIn ? '1.2' : '1.1') + '"}', storage + 'project.manifest');
    if (!manifestIn) {
        fu.writeStringToFile('{"version": "1.2"}', storage + 'project.manifest.next');
    }
    fu.writeStringToFile(journal, base + '_commit.journal');
}

var registry = data + '.keel-hot-update-commits';
var frames = 0;
if (!fu.isFileExist(data + 'laid-out')) {
    layOut('before/', 4, false);
    layOut('after/', files, true);
    fu.writeStringToFile('keel-hot-update-commits 1\n' + data + 'before/\n' + data + 'after/\n', registry);
    fu.writeStringToFile('yes', data + 'laid-out');
    console.log('commits cut short: before ' + census('before/') + ', after ' + census('after/'));
    check('the folders are laid out mixed', census('before/') === '{"1.2":4,"1.1":6}');
    finish();
} else {
    console.log('next start: before ' + census('before/') + ', after ' + census('after/'));
    checkEqual('undone before the manifest went in', census('before/'), '{"1.1":10}');
    checkEqual('finished after it went in', census('after/'), '{"1.2":10}');
    checkEqual('the old manifest stays', fu.getStringFromFile(data + 'before/project.manifest'), '{"version": "1.1"}');
    ['before', 'after'].forEach(function (name) {
        check(name + ': no journal left', !fu.isFileExist(data + name + '_commit.journal'));
        check(name + ': no backup left', !fu.isDirectoryExist(data + name + '_backup/'));
        check(name + ': no next manifest left', !fu.isFileExist(data + name + '/project.manifest.next'));
    });
    check('nothing is left to recover', !fu.isFileExist(registry));
    finish();
}

function gameTick() {
    if (++frames === 2 && census('before/') !== '{"1.1":10}') {
        __restartVM();
    }
}
