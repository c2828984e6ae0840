require('check.js');
checkEqual('innerWidth is in points', window.innerWidth, 200);
checkEqual('innerHeight is in points', window.innerHeight, 150);
function gameTick() {
    finish();
    gameTick = function () {};
}
