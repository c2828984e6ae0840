// The canvas through its script binding against the same cairo calls made
// directly: fillText of a 20-character string into a 256 x 64 canvas, and
// 100 fillRect calls. The scripts' loops run inside one call each, so the
// figures hold the binding's cost per drawing call, not script compiling.

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <string>

#include "base/Scheduler.h"
#include "platform/linux/CanvasFontResolver.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_module_register.h"

namespace {

constexpr const char* kText = "Keel canvas text 20c";
constexpr int kCalls = 100;

// A script canvas of 256 x 64 and the script functions that draw on it.
struct ScriptCanvas {
    std::shared_ptr<keel::Scheduler> scheduler = std::make_shared<keel::Scheduler>();
    se::Object* drawText = nullptr;
    se::Object* drawRects = nullptr;
    // The same calls to a bound function that does nothing: the binding's own cost.
    se::Object* noOpRects = nullptr;

    // Registers every module before start(). One evalString then defines the canvas c (24px
    // sans-serif, white fill) and the three global loop functions, which are looked up right
    // after.
    ScriptCanvas() {
        keel::Scheduler::setShared(scheduler);
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        jsb_register_all_modules();
        engine->start();
        engine->evalString("var c = new jsb.CanvasRenderingContext2D(256, 64);"
                           "c.font = '24px sans-serif'; c.fillStyle = '#fff';"
                           "function drawText(n, s) { for (var i = 0; i < n; ++i) c.fillText(s, 8, 40); }"
                           "function drawRects(n, side) { for (var i = 0; i < n; ++i) c.fillRect(i % 16 * 16,"
                           " i % 4 * 16, side, side); }"
                           "function noOpRects(n, side) { for (var i = 0; i < n; ++i) c.rect(i % 16 * 16,"
                           " i % 4 * 16, side, side); }");
        drawText = function("drawText");
        drawRects = function("drawRects");
        noOpRects = function("noOpRects");
    }
    // Reads a global by name and takes a reference and a root on it, so the script collector keeps
    // it. Nothing here undoes either, so the three functions live for the whole run.
    static se::Object* function(const char* name) {
        se::Value value;
        se::ScriptEngine::getInstance()->getGlobalObject()->getProperty(name, &value);
        se::Object* object = value.toObject();
        object->incRef();
        object->root();
        return object;
    }
};

// A function-local static, so the engine starts once, at the first binding benchmark, and every
// binding benchmark shares its canvas.
ScriptCanvas& scriptCanvas() {
    static ScriptCanvas canvas;
    return canvas;
}

// The drawing the canvas does for one fillText, made directly.
struct DirectCanvas {
    // The 256 x 64 size of the script canvas, in 32-bit ARGB.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 256, 64);
    cairo_t* context = cairo_create(surface);
    cairo_scaled_font_t* font = nullptr;
    double ascender = 0.0;

    // Builds a 24-pixel scaled font with metric and outline hinting off. The face is destroyed
    // once the scaled font is made from it, and the scaled font is destroyed with the canvas.
    DirectCanvas() {
        cairo_font_face_t* face = keel::createCanvasFontFace("sans-serif", false);
        cairo_matrix_t fontMatrix;
        cairo_matrix_init_scale(&fontMatrix, 24, 24);
        cairo_matrix_t identity;
        cairo_matrix_init_identity(&identity);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        font = cairo_scaled_font_create(face, &fontMatrix, &identity, options);
        cairo_font_options_destroy(options);
        cairo_font_face_destroy(face);
        ascender = keel::canvasFontAscender(font, 24);
    }
    ~DirectCanvas() {
        cairo_scaled_font_destroy(font);
        cairo_destroy(context);
        cairo_surface_destroy(surface);
    }
    // Draws the text into a pushed group and paints that group back, inside save and restore, so
    // the context is unchanged for the next call.
    void fillText(const char* text) {
        cairo_text_extents_t extents;
        cairo_scaled_font_text_extents(font, text, &extents);
        cairo_save(context);
        cairo_set_scaled_font(context, font);
        cairo_push_group(context);
        cairo_move_to(context, 8, 40);
        cairo_set_source_rgba(context, 1, 1, 1, 1);
        cairo_show_text(context, text);
        cairo_pop_group_to_source(context);
        cairo_paint(context);
        cairo_restore(context);
    }
    // Each rectangle is filled inside its own save and restore, with a white source.
    void fillRect(double x, double y, double side) {
        cairo_save(context);
        cairo_set_source_rgba(context, 1, 1, 1, 1);
        cairo_rectangle(context, x, y, side, side);
        cairo_fill(context);
        cairo_restore(context);
    }
};

// The argument array is built once. Each call runs drawText's loop of kCalls fillText calls inside
// the script, and the items count those calls, so the time per item is one drawing call.
void BM_FillTextThroughBinding(benchmark::State& state) {
    ScriptCanvas& canvas = scriptCanvas();
    const se::ValueArray args = {se::Value(kCalls), se::Value(kText)};
    for (auto _ : state) {
        canvas.drawText->call(args, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_FillTextThroughBinding)->Unit(benchmark::kMicrosecond);

void BM_FillTextCairoDirect(benchmark::State& state) {
    DirectCanvas canvas;
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            canvas.fillText(kText);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_FillTextCairoDirect)->Unit(benchmark::kMicrosecond);

// Rectangles of state.range(0) pixels a side.
void BM_FillRectsThroughBinding(benchmark::State& state) {
    ScriptCanvas& canvas = scriptCanvas();
    // The side is cast to int32_t so the script gets an integer.
    const se::ValueArray args = {se::Value(kCalls), se::Value(static_cast<int32_t>(state.range(0)))};
    for (auto _ : state) {
        canvas.drawRects->call(args, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_FillRectsThroughBinding)->Arg(12)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

// The positions match the script's, i % 16 * 16 and i % 4 * 16. Call 17 lands at (16, 16), x stays
// within 0 to 240 and y within 0 to 48.
void BM_FillRectsCairoDirect(benchmark::State& state) {
    DirectCanvas canvas;
    const double side = static_cast<double>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            canvas.fillRect(i % 16 * 16, i % 4 * 16, side);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_FillRectsCairoDirect)->Arg(12)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

// The same loop and arguments as drawRects with side 12, but calling c.rect. Its time beside
// BM_FillRectsThroughBinding at 12 separates the binding's cost from cairo's fill.
void BM_NoOpRectsThroughBinding(benchmark::State& state) {
    ScriptCanvas& canvas = scriptCanvas();
    const se::ValueArray args = {se::Value(kCalls), se::Value(12)};
    for (auto _ : state) {
        canvas.noOpRects->call(args, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_NoOpRectsThroughBinding)->Unit(benchmark::kMicrosecond);

} // namespace
