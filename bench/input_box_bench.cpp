// The text-input box holding a long text: a megabyte of letters
// (1,000,000) or 20,000 different CJK characters. One redraw of the
// window's box (layout and paint, the field and the text view); the box's
// first showing, its fonts read (a new painter each time; cairo may keep a
// fallback's face open from one to the next); reading the installed fonts,
// which the box does on a helper thread before it shows; and one key typed
// and taken back again with the text the "input" report converts each time.

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <string>

#include "platform/linux/x11/InputBoxFonts.h"
#include "platform/linux/x11/InputBoxPainter.h"
#include "platform/linux/KLTextInput.h"

namespace {

constexpr size_t kLength = 1000000;
constexpr size_t kCJKLength = 20000;

std::string letters() {
    std::string text;
    while (text.size() < kLength) {
        text += "abcdefghij";
    }
    return text;
}

std::u32string textOf(bool cjk) {
    if (!cjk) {
        const std::string ascii = letters();
        return std::u32string(ascii.begin(), ascii.end());
    }
    std::u32string text;
    for (size_t i = 0; i < kCJKLength; ++i) {
        text += static_cast<char32_t>(0x4E00 + i);
    }
    return text;
}

keel::InputBoxPainter::Box boxOf(bool multiLine) {
    keel::InputBoxPainter::Box box;
    box.multiLine = multiLine;
    box.width = 300.0f;
    box.height = multiLine ? 120.0f : 40.0f;
    box.confirmTitle = "done";
    return box;
}

void layOutAndPaint(keel::InputBoxPainter& painter, const keel::InputBoxPainter::Box& box,
                    const std::u32string& text, cairo_surface_t* surface) {
    painter.layout(box, text);
    cairo_t* cr = cairo_create(surface);
    painter.paint(cr);
    cairo_destroy(cr);
}

void BM_InputBoxRedraw(benchmark::State& state, bool multiLine, bool cjk) {
    const std::u32string text = textOf(cjk);
    keel::InputBoxPainter painter;
    keel::InputBoxPainter::Box box = boxOf(multiLine);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 300, static_cast<int>(box.height));
    size_t step = 0;
    for (auto _ : state) {
        // At the end, then a step back, as typing and arrow keys move it.
        box.caret = text.size() - (step++ % 2);
        layOutAndPaint(painter, box, text, surface);
    }
    cairo_surface_destroy(surface);
}
BENCHMARK_CAPTURE(BM_InputBoxRedraw, Field, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InputBoxRedraw, TextView, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InputBoxRedraw, FieldCJK, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InputBoxRedraw, TextViewCJK, true, true)->Unit(benchmark::kMillisecond);

// The first layout and paint of a box whose fonts were read before it shows,
// as the window's are: with cairo's font caches emptied, a fallback's face
// opens and its glyphs are drawn anew each time.
void BM_InputBoxFirstShowing(benchmark::State& state, bool multiLine, bool cjk) {
    const std::u32string text = textOf(cjk);
    keel::InputBoxPainter::Box box = boxOf(multiLine);
    box.caret = text.size();
    for (auto _ : state) {
        state.PauseTiming();
        cairo_debug_reset_static_data();
        auto* painter = new keel::InputBoxPainter;
        painter->waitForFonts();
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 300, static_cast<int>(box.height));
        state.ResumeTiming();
        layOutAndPaint(*painter, box, text, surface);
        state.PauseTiming();
        cairo_surface_destroy(surface);
        delete painter;
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_InputBoxFirstShowing, Field, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InputBoxFirstShowing, FieldCJK, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InputBoxFirstShowing, TextViewCJK, true, true)->Unit(benchmark::kMillisecond);

// What the helper thread does before the box shows (with fontconfig's
// caches as the machine has them).
void BM_InputBoxReadFonts(benchmark::State& state) {
    for (auto _ : state) {
        keel::InputBoxFonts fonts;
        fonts.waitUntilRead();
    }
}
BENCHMARK(BM_InputBoxReadFonts)->Unit(benchmark::kMillisecond);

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
