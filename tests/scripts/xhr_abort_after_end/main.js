require('check.js');
// abort() on a request that has ended, from the handler of its end or
// frames later, fires nothing: no abort and no second loadend. It only
// makes the request unsent again.
var logs = [];
function request(name, url, abortIn) {
    var x = new XMLHttpRequest();
    var entry = {name: name, x: x, events: [], ended: false, endedAt: 0};
    logs.push(entry);
    ['readystatechange', 'load', 'error', 'timeout', 'abort', 'loadend'].forEach(function (type) {
        x['on' + type] = function () {
            entry.events.push(type + ':' + x.readyState);
            if (type === abortIn) {
                x.abort();
            }
            if (type === 'loadend') {
                entry.ended = true;
                entry.endedAt = frames;
            }
        };
    });
    x.open('GET', url);
    x.send();
    return entry;
}

var frames = 0;
var inLoad = request('abort in onload', '@SERVER@/small.txt', 'load');
var later = request('abort frames after load', '@SERVER@/small.txt', null);
request('abort in onerror', 'http://127.0.0.1:1/', 'error');
var expected = {
    'abort in onload': 'readystatechange:1 readystatechange:4 load:4 loadend:0',
    'abort frames after load': 'readystatechange:1 readystatechange:4 load:4 loadend:4 (abort) ready state 0',
    'abort in onerror': 'readystatechange:1 readystatechange:4 error:4 loadend:0',
};

var checked = false;
function gameTick() {
    ++frames;
    if (later.ended && frames === later.endedAt + 5) {
        later.x.abort();
        later.events.push('(abort) ready state ' + later.x.readyState);
    }
    // Ten frames after the last end and after the late abort: a second end
    // would be in by then.
    var allEnded = logs.every(function (e) { return e.ended; });
    var lastEnd = Math.max.apply(null, logs.map(function (e) { return e.endedAt; }));
    if (!checked && allEnded && frames > lastEnd + 10 && frames > later.endedAt + 15) {
        checked = true;
        logs.forEach(function (e) {
            checkEqual(e.name, e.events.join(' '), expected[e.name]);
        });
        checkEqual('the answer of the aborted request is kept', inLoad.x.responseText, 'hello');
        finish();
        close();
    }
}
