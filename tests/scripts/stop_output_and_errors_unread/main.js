// Standard output and standard error are one pipe nobody reads (see
// "output-unread"): the console lines fill it, and the main thread waits in
// write(). One stop ends the app in time all the same, with the stop's
// status: keel's own lines, which find no room either, do not hold it.
var line = new Array(200).join('x');
function gameTick() {
    for (var i = 0; i < 100; ++i) {
        console.log(line);
    }
}
