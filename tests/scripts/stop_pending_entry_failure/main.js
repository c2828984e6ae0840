// An entry script that fails on its own mistake while a stop request waits
// for the loop: the stop did not cut it short, so its failure is reported,
// and the app then ends in order.
console.log('busy at load');
var until = Date.now() + 1000;
while (Date.now() < until) {
}
undefinedFunctionOfTheGame();
