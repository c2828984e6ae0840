require('check.js');
// File access from a script through jsb.fileUtils, in a folder of the
// writable path (the run's temporary data folder).
var fu = jsb.fileUtils || (jsb.fileUtils = jsb.FileUtils.getInstance());
var root = fu.getWritablePath() + 'files/';

check('createDirectory', fu.createDirectory(root + 'sub/deeper/'));
check('isDirectoryExist', fu.isDirectoryExist(root + 'sub/deeper'));
check('writeStringToFile', fu.writeStringToFile('hello', root + 'a.txt'));
checkEqual('getStringFromFile', fu.getStringFromFile(root + 'a.txt'), 'hello');
checkEqual('isFileExist', fu.isFileExist(root + 'a.txt'), true);
checkEqual('getFileSize', fu.getFileSize(root + 'a.txt'), 5);
check('writeDataToFile', fu.writeDataToFile(new Uint8Array([0, 1, 2, 254, 255]), root + 'sub/b.bin'));
checkEqual('getDataFromFile', Array.from(fu.getDataFromFile(root + 'sub/b.bin')).join(), '0,1,2,254,255');
checkEqual('getDataFromFile of nothing', fu.getDataFromFile(root + 'none.bin'), null);
check('renameFile with full paths', fu.renameFile(root + 'a.txt', root + 'b.txt'));
check('renameFile in a folder', fu.renameFile(root, 'b.txt', 'c.txt'));
check('renameFile in a folder named without its "/"', fu.renameFile(root + 'sub', 'b.bin', 'c.bin'));
checkEqual('renamed', fu.getStringFromFile(root + 'c.txt') + fu.getFileSize(root + 'sub/c.bin'), 'hello5');
checkEqual('listFiles', fu.listFiles(root).map(function (p) { return p.slice(root.length); }).sort().join(),
           '../,./,c.txt,sub/');
var all = [];
fu.listFilesRecursively(root, all);
checkEqual('listFilesRecursively', all.map(function (p) { return p.slice(root.length); }).sort().join(),
           'c.txt,sub/,sub/c.bin,sub/deeper/');
check('removeFile', fu.removeFile(root + 'c.txt'));
checkEqual('removed', fu.isFileExist(root + 'c.txt'), false);
check('removeDirectory', fu.removeDirectory(root));
checkEqual('removed folder', fu.isDirectoryExist(root), false);
finish();
