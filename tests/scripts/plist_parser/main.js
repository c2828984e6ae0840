require('check.js');
// Property lists through jsb.PlistParser: the SAX walk of the XML becomes a
// script object.
var parser = jsb.PlistParser.getInstance();
check('one parser object', parser === jsb.PlistParser.getInstance());
checkEqual('init takes any encoding', parser.init('UTF-8'), true);

var xml = '<?xml version="1.0" encoding="UTF-8"?>\n' +
    '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n' +
    '<plist version="1.0">\n' +
    '<dict>\n' +
    '  <key>name</key> <string>cat &amp; dog</string>\n' +
    '  <!-- comments say nothing -->\n' +
    '  <key>count</key> <integer>3</integer>\n' +
    '  <key>ok</key> <true/>\n' +
    '  <key>list</key>\n' +
    '  <array><real>1.5</real><string><![CDATA[<x>]]></string><dict/></array>\n' +
    '  <key>quote</key> <string>say "hi"</string>\n' +
    '</dict>\n' +
    '</plist>\n';
var value = parser.parse(xml);
checkEqual('a small property list', JSON.stringify(value),
           '{"name":"cat & dog","count":3,"ok":true,"list":[1.5,"<x>",{}],"quote":"say \\"hi\\""}');
checkEqual('malformed XML gives null', parser.parse('<plist><dict><key>a</key><string>b</dict></plist>'), null);
checkEqual('text that is no XML gives null', parser.parse('name = cat'), null);

var finished = false;
function gameTick() {
    if (!finished) {
        finished = true;
        finish();
    }
}
