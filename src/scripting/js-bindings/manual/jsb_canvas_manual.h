#pragma once

// What the hand-written engine bindings add to the generated
// "CanvasRenderingContext2D" class: the canvas state as properties (_width,
// _height, lineWidth, lineJoin, lineCap, font, textAlign, textBaseline,
// fillStyle, strokeStyle, globalCompositeOperation) and the functions
// _setCanvasBufferUpdatedCallback and _setPremultiply.

// Step 4 of the hand-written engine registration: defines them on the
// class's prototype of this start (nothing without the class).
bool register_canvas_manual();
