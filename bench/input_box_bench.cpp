// The text-input box holding a megabyte of text (1,000,000 letters): one
// redraw of the window's box (layout and paint, the field and the text
// view), and one key typed and taken back again with the text the "input"
// report converts each time.

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <string>

#include "platform/linux/InputBoxPainter.h"
#include "platform/linux/KLTextInput.h"

namespace {

constexpr size_t kLength = 1000000;

std::string letters() {
    std::string text;
    while (text.size() < kLength) {
        text += "abcdefghij";
    }
    return text;
}

void redraw(benchmark::State& state, bool multiLine) {
    const std::string ascii = letters();
    const std::u32string text(ascii.begin(), ascii.end());
    keel::InputBoxPainter painter;
    keel::InputBoxPainter::Box box;
    box.multiLine = multiLine;
    box.width = 300.0f;
    box.height = multiLine ? 120.0f : 40.0f;
    box.confirmTitle = "done";
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 300, static_cast<int>(box.height));
    size_t step = 0;
    for (auto _ : state) {
        // At the end, then a step back, as typing and arrow keys move it.
        box.caret = text.size() - (step++ % 2);
        painter.layout(box, text);
        cairo_t* cr = cairo_create(surface);
        painter.paint(cr);
        cairo_destroy(cr);
    }
    cairo_surface_destroy(surface);
}

void BM_InputBoxRedrawField(benchmark::State& state) {
    redraw(state, false);
}
BENCHMARK(BM_InputBoxRedrawField)->Unit(benchmark::kMillisecond);

void BM_InputBoxRedrawTextView(benchmark::State& state) {
    redraw(state, true);
}
BENCHMARK(BM_InputBoxRedrawTextView)->Unit(benchmark::kMillisecond);

// Two keys (a letter and Backspace), each followed by the whole text as the
// report hands it to the scripts.
void BM_InputBoxKeyAndReport(benchmark::State& state) {
    keel::KLTextInput& input = keel::KLTextInput::shared();
    input.select(false);
    input.setText(letters());
    input.open();
    for (auto _ : state) {
        input.type("x");
        benchmark::DoNotOptimize(input.getText());
        input.deleteBackward();
        benchmark::DoNotOptimize(input.getText());
    }
    input.close();
}
BENCHMARK(BM_InputBoxKeyAndReport)->Unit(benchmark::kMillisecond);

} // namespace
