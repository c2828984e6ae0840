require('check.js');
// keel started in the game folder with "--data-dir saves": the writable path
// is that folder's saves/, made absolute, so what is written there is found
// there whatever folder names are looked up in.
var fu = jsb.fileUtils || (jsb.fileUtils = jsb.FileUtils.getInstance());
var gameFolder = fu.fullPathForFilename('main.js').replace(/main\.js$/, '');
var dir = fu.getWritablePath();
checkEqual('writable path', dir, gameFolder + 'saves/');
check('writeStringToFile', fu.writeStringToFile('saved', dir + 'a.txt'));
checkEqual('isFileExist', fu.isFileExist(dir + 'a.txt'), true);
checkEqual('getStringFromFile', fu.getStringFromFile(dir + 'a.txt'), 'saved');
finish();
