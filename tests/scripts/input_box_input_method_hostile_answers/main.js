require('check.js');
require('webgl.js');
require('typed_box.js');
// Runs in a window whose user names an input method's server (im). A key
// typed before it runs types through the locale's own input method. Then a
// small server of the test driver's takes the name and hands every key
// press back with key code 0, which no key has: those keys type nothing,
// and keel goes on. A server started again under the name commits 4000
// characters for each key (a message that travels in a property): the box
// gets them whole.
boxMaxLength = 5000;

function gameTick() {
    drawFrame();
    if (reports.length === 2) {
        reports.push('done');
        checkEqual('typed before the server', reports[0], 'x');
        var text = reports[1];
        checkEqual('the long commit, whole', text.length + ' ' + text.slice(0, 4) + ' ' + text.slice(-2),
                   '4001 xL54 ..');
        finish();
        close();
    }
}
