// jsb.CanvasRenderingContext2D and jsb.CanvasGradient as the scripts see
// them: the generated functions, the hand-written properties and the
// buffer-updated callback.

#include <gtest/gtest.h>

#include <string>

#include "TestApp.h"

namespace keeltest {
namespace {

// Exercises the canvas context and gradient bindings from script. SetUp replaces
// jsb.registerNativeRef with a recorder that lists each child under owner.refs, and creates an 8×4
// context c. It also defines record, which pushes into got, for each buffer update, whether this
// is c, whether the pixels arrive as a Uint8Array, and the pixels themselves. Tests draw, then
// inspect got, or check the error text printed through stderrOf, where kAuto and kManual are the
// source paths that the generated and hand-written bindings print. contains is a plain substring
// test.
constexpr const char* kAuto = "scripting/js-bindings/auto/jsb_keel_auto";
constexpr const char* kManual = "scripting/js-bindings/manual/jsb_keel_manual";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class CanvasBindings : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Overriding registerNativeRef lets the tests count, through c.refs, what the binding ties
        // to the canvas's lifetime.
        eval("jsb.registerNativeRef = function (owner, child) { (owner.refs = owner.refs || []).push(child); };"
             "var c = new jsb.CanvasRenderingContext2D(8, 4); var got = [];"
             "function record(pixels) { got.push({self: this === c, typed: pixels instanceof Uint8Array, "
             "pixels: pixels}); }");
    }
};

TEST_F(CanvasBindings, TheCallbackGetsEveryDrawingAsAUint8ArrayCopy) {
    eval("c._setCanvasBufferUpdatedCallback(record); c.fillStyle = '#0f0'; c.fillRect(0, 0, 1, 1);");
    ASSERT_EQ(eval("got.length").toInt32(), 2); // the blank buffer, then the drawn one
    // An 8×4 RGBA buffer holds 8 × 4 × 4 = 128 bytes, the length expected of every copy.
    EXPECT_EQ(eval("got.every(function (g) { return g.self && g.typed && g.pixels.length === 128; })").toBoolean(),
              true);
    // fillRect(0, 0, 1, 1) in #0f0 makes the first pixel 0,255,0,255 and leaves the next one
    // clear.
    EXPECT_EQ(eval("Array.from(got[1].pixels.subarray(0, 8)).join()").toString(), "0,255,0,255,0,0,0,0");
    EXPECT_EQ(eval("Array.from(got[0].pixels.subarray(0, 4)).join()").toString(), "0,0,0,0");
    EXPECT_EQ(eval("c.refs.length").toInt32(), 1); // the function lives as long as the canvas
    // A null callback stops the reports, so the extra fillRect adds nothing to got.
    eval("c._setCanvasBufferUpdatedCallback(null); c.fillRect(0, 0, 1, 1);");
    EXPECT_EQ(eval("got.length").toInt32(), 2);
}

TEST_F(CanvasBindings, ACallbackMayReplaceItselfWhileItRuns) {
    // The running callback installs its replacement and forces a collection while it is still on
    // the stack. The test expects second to reach 2.
    eval("var second = 0; c._setCanvasBufferUpdatedCallback(function () {"
         "  c._setCanvasBufferUpdatedCallback(function () { second++; }); jsb.garbageCollect(); });"
         "c.fillRect(0, 0, 1, 1); c.fillRect(0, 0, 1, 1);");
    EXPECT_EQ(eval("second").toInt32(), 2);
}

TEST_F(CanvasBindings, PremultiplyChoosesThePixelsHandedOver) {
    // got[1] comes from the default mode and keeps red at 255 for half-opaque red. 'no' is a
    // non-empty string, so as a truthy value it turns premultiplying on, and red then equals
    // alpha. setPremultiply(0) turns it off again.
    eval("c._setCanvasBufferUpdatedCallback(record); c.fillStyle = 'rgba(255, 0, 0, 0.5)'; c.fillRect(0, 0, 1, 1);"
         "c._setPremultiply('no'); c.fillRect(4, 0, 1, 1);");
    EXPECT_EQ(eval("got[1].pixels[0]").toInt32(), 255);
    EXPECT_EQ(eval("got[2].pixels[0] === got[2].pixels[3] && got[2].pixels[3] > 0").toBoolean(), true);
    eval("c.setPremultiply(0); c.fillRect(4, 0, 1, 1);");
    EXPECT_EQ(eval("got[3].pixels[0]").toInt32(), 255);
}

TEST_F(CanvasBindings, PropertiesReadBackWhatTheDrawingUses) {
    // Each assignment must print nothing. Most properties read back what was set, but lineJoin,
    // lineCap and globalCompositeOperation read back miter, butt and source-over whatever was
    // assigned here.
    const struct {
        const char* property;
        const char* value;
        const char* readBack;
    } cases[] = {
        {"_width", "300", "300"},
        {"_height", "2.5", "2.5"},
        {"lineWidth", "3", "3"},
        {"lineJoin", "'round'", "miter"},
        {"lineCap", "'square'", "butt"},
        {"globalCompositeOperation", "'copy'", "source-over"},
        {"font", "'bold 20px Arial'", "bold 20px Arial"},
        {"textAlign", "'right'", "right"},
        {"textBaseline", "'top'", "top"},
        {"fillStyle", "'red'", "red"},
        {"strokeStyle", "'#00f'", "#00f"},
    };
    for (const auto& c : cases) {
        const std::string assign = std::string("c.") + c.property + " = " + c.value + ";";
        EXPECT_EQ(stderrOf(assign), "") << c.property;
        EXPECT_EQ(eval(std::string("String(c.") + c.property + ")").toString(), c.readBack) << c.property;
    }
    // A fresh context reports these defaults.
    EXPECT_EQ(eval("var d = new jsb.CanvasRenderingContext2D(1, 1); [d.lineWidth, d.font, d.textAlign, "
                   "d.textBaseline, d.fillStyle, d.strokeStyle].join()")
                  .toString(),
              "1,10px sans-serif,start,alphabetic,#000,#000");
}

TEST_F(CanvasBindings, BadPropertyValuesAndReceiversAreReported) {
    // The expected text is compared whole, exactly as the hand-written property binding prints it,
    // with its header line first.
    const std::string header = "jsb: ERROR: File " + std::string(kManual) + ": Line: 404, Function: js_cls_";
    const std::string setFailure = header + "set_lineWidth\njs_#cls_set_#property : Error processing arguments" +
                                   "[ERROR] Failed to invoke js_cls_set_lineWidth, location: " + kManual + ":404\n";
    eval("c.lineWidth = 2;");
    // A numeric string, a boolean and NaN are all refused, and lineWidth keeps 2.
    for (const char* value : {"'3'", "true", "NaN"}) {
        EXPECT_EQ(stderrOf(std::string("c.lineWidth = ") + value), setFailure) << value;
        EXPECT_EQ(eval("c.lineWidth").toInt32(), 2) << value;
    }
    // Read through the prototype there is no native object, so the getter reports the error and
    // yields undefined.
    se::Value result;
    EXPECT_EQ(stderrOf("jsb.CanvasRenderingContext2D.prototype.lineWidth", &result),
              header + "get_lineWidth\njs_#cls_get_#property : Invalid Native Object" +
                  "[ERROR] Failed to invoke js_cls_get_lineWidth, location: " + kManual + ":404\n");
    EXPECT_TRUE(result.isUndefined());
    EXPECT_EQ(stderrOf("c._setPremultiply()"),
              "[ERROR] (" + std::string(kManual) + ", 487): wrong number of arguments: 0, was expecting 1\n" +
                  "[ERROR] Failed to invoke js_CanvasRenderingContext2D_setPremultiply, location: " + kManual +
                  ":490\n");
    // With a Counter as this, the call fails the native-object check instead of treating the
    // Counter as a canvas.
    EXPECT_EQ(stderrOf("c._setCanvasBufferUpdatedCallback.call(new test.Counter(1), record)"),
              "jsb: ERROR: File " + std::string(kManual) +
                  ": Line: 422, Function: js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback\n"
                  "js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback : Invalid Native Object"
                  "[ERROR] Failed to invoke js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback, location: " +
                  kManual + ":471\n");
}

TEST_F(CanvasBindings, GeneratedFunctionsCheckCountsAndArguments) {
    eval("c._setCanvasBufferUpdatedCallback(record);");
    // Each case must print the generated binding's path and its message, and must return
    // undefined. The two _fillImageData rows check two parts of the same output.
    const struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"c.fillText('a', 1)", "): wrong number of arguments: 2, was expecting 4\n[ERROR] Failed to invoke "
                               "js_engine_CanvasRenderingContext2D_fillText, location: "},
        {"c.strokeText('a', 1, 2, 3, 4)", "): wrong number of arguments: 5, was expecting 4\n"},
        {"c.moveTo('1', 2)", "js_engine_CanvasRenderingContext2D_moveTo : Error processing arguments[ERROR] Failed"},
        {"c.createLinearGradient(1, 2, 3)", "): wrong number of arguments: 3, was expecting 4\n"},
        {"c._fillImageData([1, 2], 1, 1, 0, 0)", "Convert parameter to Data failed!"},
        {"c._fillImageData([1, 2], 1, 1, 0, 0)", "js_engine_CanvasRenderingContext2D__fillImageData : Error processing "
                                                 "arguments"},
        {"c.restore(1)", "): wrong number of arguments: 1, was expecting 0\n"},
    };
    for (const auto& c : cases) {
        se::Value result;
        const std::string err = stderrOf(c.code, &result);
        EXPECT_TRUE(contains(err, c.message)) << c.code << "\n" << err;
        EXPECT_TRUE(contains(err, kAuto)) << c.code << "\n" << err;
        EXPECT_TRUE(result.isUndefined()) << c.code;
    }
    EXPECT_EQ(eval("got.length").toInt32(), 0); // nothing was drawn
    // Four arguments pass the checks, and the result is still null.
    EXPECT_TRUE(eval("c.createLinearGradient(1, 2, 3, 4)").isNull());
    // A number is accepted as text: 12 and '12' measure alike, and each call returns a new object.
    EXPECT_EQ(eval("var a = c.measureText(12), b = c.measureText('12');"
                   "[a !== b, a.width === b.width, a.width > 0, a.height > 0].join()")
                  .toString(),
              "true,true,true,true");
    // Transforms, paths, fill(), _fillImageData and save/restore must all run without printing
    // anything.
    EXPECT_EQ(stderrOf("c.setTransform(1, 0, 0, 1, 5, 5); c.transform(1, 0, 0, 1, 0, 0); c.scale(2, 2);"
                       "c.rotate(1); c.translate(1, 1); c.rect(0, 0, 1, 1); c.fill(); c.closePath();"
                       "c._fillImageData(new Uint8Array(4), 1, 1, 0, 0); c.save(); c.restore(); c.beginPath();"),
              "");
    // Even after fill() and _fillImageData, got is expected to stay empty.
    EXPECT_EQ(eval("got.length").toInt32(), 0);
}

TEST_F(CanvasBindings, TextWithThreeOrFourArgumentsDrawsAlike) {
    // c is resized to 40×20, the size e has from the start. fillText on c with three arguments and
    // on e with a fourth argument of 1 are expected to draw the same non-blank pixels.
    eval("var e = new jsb.CanvasRenderingContext2D(40, 20);"
         "c._setCanvasBufferUpdatedCallback(record); e._setCanvasBufferUpdatedCallback(record);"
         "c._width = 40; c._height = 20; c.fillText('Hi', 2, 15); e.fillText('Hi', 2, 15, 1);");
    ASSERT_EQ(eval("got.length").toInt32(), 5);
    EXPECT_EQ(eval("got[2].pixels.join() === got[4].pixels.join() && got[4].pixels.some(function (v) { "
                   "return v > 0; })")
                  .toBoolean(),
              true);
}

TEST_F(CanvasBindings, ConstructorsWithoutUsableSizesMakeNoCanvas) {
    // A string width and no arguments both fail the constructor. The variables still hold objects,
    // but without a native canvas, so drawing on them reports that.
    std::string err = stderrOf("var bad = new jsb.CanvasRenderingContext2D('a', 1); var none = new "
                               "jsb.CanvasRenderingContext2D();");
    EXPECT_TRUE(contains(err, "js_engine_CanvasRenderingContext2D_constructor : Error processing arguments")) << err;
    EXPECT_TRUE(contains(err, "[ERROR] Failed to invoke js_engine_CanvasRenderingContext2D_constructor, location: " +
                                  std::string(kAuto)))
        << err;
    err = stderrOf("bad.fillRect(0, 0, 1, 1); none.fillRect(0, 0, 1, 1);");
    EXPECT_TRUE(contains(err, "js_engine_CanvasRenderingContext2D_fillRect : Invalid Native Object")) << err;
    // Script subclasses get "_ctor" called after construction.
    EXPECT_EQ(eval("var made = 0; function Sub(w, h) {} Sub.prototype = Object.create("
                   "jsb.CanvasRenderingContext2D.prototype); Sub.prototype._ctor = function (w) { made = w; };"
                   "Reflect.construct(jsb.CanvasRenderingContext2D, [7, 7], Sub); made")
                  .toInt32(),
              7);
}

TEST_F(CanvasBindings, GradientsOnlyReportThemselves) {
    // The gradient logs its construction, each addColorStop and its destruction to stdout. g is
    // unreachable once the function returns, and the two collections let the destructor run before
    // capture ends.
    fflush(stdout);
    testing::internal::CaptureStdout();
    eval("(function () { var g = new jsb.CanvasGradient(); g.addColorStop(0.5, 'red'); })(); jsb.garbageCollect();");
    se::ScriptEngine::getInstance()->garbageCollect();
    fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, "CanvasGradient constructor: 0x")) << out;
    EXPECT_TRUE(contains(out, "CanvasGradient::addColorStop: 0x")) << out;
    EXPECT_TRUE(contains(out, "CanvasGradient destructor: 0x")) << out;
    // addColorStop needs both an offset and a color.
    EXPECT_TRUE(contains(stderrOf("new jsb.CanvasGradient().addColorStop(1)"), "wrong number of arguments: 1, was "
                                                                                 "expecting 2"));
}

} // namespace
} // namespace keeltest
