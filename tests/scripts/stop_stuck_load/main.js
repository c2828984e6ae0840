// An entry script that never returns: a second SIGINT ends the app.
console.log('stuck at load');
for (;;) {
}
