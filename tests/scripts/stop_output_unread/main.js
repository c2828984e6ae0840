// Every frame writes console lines into standard output, a pipe nobody reads
// (see "output-unread"): it fills, and the main thread waits in write(),
// where ending the script does not reach it. A second stop still ends the
// app at once, with the stop's status.
var line = new Array(200).join('x');
function gameTick() {
    for (var i = 0; i < 100; ++i) {
        console.log(line);
    }
}
