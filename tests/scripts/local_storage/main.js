require('check.js');
// Values stored before __restartVM are there after it: the first run
// stores and asks for a restart, the run after it checks.
var ls = sys.localStorage;
if (ls.getItem('phase') === null) {
    ls.setItem('phase', 'restarted');
    ls.setItem('score', 42);
    ls.setItem('zero', 'a\u0000b');
    ls.setItem('gone', 'soon');
    ls.removeItem('gone');
    console.log('stored ' + ls.length + ' items before the restart');
    var frames = 0;
    window.gameTick = function () {
        if (++frames === 2) {
            __restartVM();
        }
    };
} else {
    checkEqual('score', ls.getItem('score'), '42');
    checkEqual('a value with a zero byte', ls.getItem('zero'), 'a\u0000b');
    checkEqual('a removed item', ls.getItem('gone'), null);
    checkEqual('key order', [ls.key(0), ls.key(1), ls.key(2)].join(), 'phase,score,zero');
    checkEqual('length', ls.length, 3);
    finish();
    window.gameTick = function () {};
}
