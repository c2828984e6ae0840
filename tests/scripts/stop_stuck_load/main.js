// An entry script that never returns: a second SIGINT ends the app, and the
// script the stop cut short is not reported as failing.
console.log('stuck at load');
for (;;) {
}
