// Without a GL driver start-up ends with the reason and status 1; no game
// script runs.
console.log('main.js runs');
