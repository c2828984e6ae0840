require('check.js');
// abort() on a request that has ended, from the handler of its end or
// frames later, fires nothing: no abort and no second loadend. It only
// makes the request unsent again. Sent again from such a handler, the
// object hears the first request's load and loadend only while it still
// holds that request: not after a readystatechange that aborted it, still
// after an onload.
var logs = [];
function request(name, url, abortIn, sendAgain) {
    var x = new XMLHttpRequest();
    var entry = {name: name, x: x, events: [], ended: false, endedAt: 0};
    logs.push(entry);
    var sentAgain = false;
    ['loadstart', 'readystatechange', 'load', 'error', 'timeout', 'abort', 'loadend'].forEach(function (type) {
        x['on' + type] = function () {
            entry.events.push(type + ':' + x.readyState);
            if (type === abortIn && x.readyState === 4 && !sentAgain) {
                x.abort();
                if (sendAgain) {
                    sentAgain = true;
                    entry.events.push('|');
                    x.open('GET', url);
                    x.send();
                }
            }
            // A first request's loadend after the reopen sees state 1.
            if (type === 'loadend' && (!sendAgain || x.readyState === 4)) {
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
request('sent again in readystatechange 4', '@SERVER@/small.txt', 'readystatechange', true);
request('sent again in onload', '@SERVER@/small.txt', 'load', true);
var expected = {
    'abort in onload': 'readystatechange:1 loadstart:1 readystatechange:4 load:4 loadend:0',
    'abort frames after load': 'readystatechange:1 loadstart:1 readystatechange:4 load:4 loadend:4 (abort) ready state 0',
    'abort in onerror': 'readystatechange:1 loadstart:1 readystatechange:4 error:4 loadend:0',
    'sent again in readystatechange 4': 'readystatechange:1 loadstart:1 readystatechange:4 | ' +
        'readystatechange:1 loadstart:1 readystatechange:4 load:4 loadend:4',
    'sent again in onload': 'readystatechange:1 loadstart:1 readystatechange:4 load:4 | ' +
        'readystatechange:1 loadstart:1 loadend:1 readystatechange:4 load:4 loadend:4',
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
