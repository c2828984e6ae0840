require('check.js');
console.log('main.js runs');
check('the adapter ran before main.js', typeof jsb.registerNativeRef === 'function');
checkEqual('view width in points', window.innerWidth, 960);
checkEqual('view height in points', window.innerHeight, 640);
checkEqual('engine type', scriptEngineType, 'V8');

var ticks = [];
function gameTick(milliseconds) {
    ticks.push(milliseconds);
    if (ticks.length === 5) {
        check('gameTick gets milliseconds since the engine started', ticks[0] >= 0 && ticks[0] < 10000, ticks[0]);
        check('the milliseconds grow', ticks[4] >= ticks[0]);
        finish();
    }
}
