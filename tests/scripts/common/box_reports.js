// The texts a window test's box reports: each is said and kept in
// `reports`. endWhenReported(count, what, expected), called each frame,
// ends the game once `count` texts came, checking them, joined by ", ",
// against `expected`.
var reports = [];
jsb.onTextInput = function (event, text) {
    reports.push(text);
    console.log('report ' + reports.length + ': ' + event + ' ' + JSON.stringify(text));
};

function endWhenReported(count, what, expected) {
    if (reports.length < count) {
        return;
    }
    reports.push('done');
    checkEqual(what, reports.slice(0, count).join(', '), expected);
    finish();
    close();
}
