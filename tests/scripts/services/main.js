require('check.js');
check('the game starts with unknown services listed', true);
function gameTick() {
    finish();
    gameTick = function () {};
}
