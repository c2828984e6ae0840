require('check.js');
require('webgl.js');
require('typed_box.js');
// Runs in a window with a small input method's server of the test driver's
// (named im) that commits the first key, then composes: it holds the text
// of the keys after it until a space, which commits them with the
// synchronous flag the server turns to there, while the keys typed after
// the space are on their way to it. The keys it took into its composition
// reach the box through its commits alone.
boxMaxLength = 40;

function gameTick() {
    drawFrame();
    endWhenReported(3, 'what the server committed, and nothing else', 'S10, S10S38S56, S10S38S56S54S40');
}
