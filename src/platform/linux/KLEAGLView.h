#pragma once

// The GL view on Linux: an EGL context for OpenGL ES 3 (ES 2 as fallback)
// with our own default framebuffer (colour and depth/stencil renderbuffers,
// optionally a multisampled one resolved at presentation), as the game's
// drawable. It draws offscreen (EGL surfaceless) either way; with a window
// each presented frame is read back and put on the window through the
// window's own X connection, which the GL driver never uses. It also turns
// touches into the engine's touch events with ten stable touch ids.
//
// The set-up may run on a helper thread (viewWithFrameInBackground): loading
// the GL driver is the slowest step of a start, and the caller starts V8
// meanwhile. Everything that needs the set-up's result waits for it first
// and gets the context current on its own thread.

#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace keel {
class X11Window;
}

// One platform touch: an identity that stays the same from began to ended,
// and its location in view points.
struct KLTouch {
    uintptr_t identity;
    float x;
    float y;
};

class KLEAGLView {
public:
    enum class ColorFormat { RGB565, RGBA8 };
    static constexpr int kMaxTouches = 10;

    // `width` and `height` are the view's size in points; the drawable is
    // that size times the content scale factor. A window, when given, shows
    // every presented frame.
    static KLEAGLView* viewWithFrame(float width, float height, ColorFormat colorFormat, GLenum depthFormat,
                                     bool preserveBackbuffer, EGLContext sharegroup, bool multiSampling,
                                     unsigned numberOfSamples, float contentScaleFactor,
                                     keel::X11Window* window = nullptr);
    // As viewWithFrame, but the set-up (display, context, framebuffer and
    // the first layout) runs on a helper thread. `withContext`, when given,
    // runs there too, with the new context current, after a set-up that made
    // one. Lines the set-up logs wait for finishSetUp. The set-up makes no X
    // call: the window's events go on meanwhile on the caller's thread.
    static KLEAGLView* viewWithFrameInBackground(float width, float height, ColorFormat colorFormat,
                                                 GLenum depthFormat, bool preserveBackbuffer, EGLContext sharegroup,
                                                 bool multiSampling, unsigned numberOfSamples,
                                                 float contentScaleFactor, std::function<void()> withContext,
                                                 keel::X11Window* window = nullptr);
    ~KLEAGLView();
    KLEAGLView(const KLEAGLView&) = delete;
    KLEAGLView& operator=(const KLEAGLView&) = delete;

    // True until a set-up begun in the background has been waited for.
    bool isSettingUp() const { return _settingUp.load(std::memory_order_acquire); }
    // Main thread: waits for a set-up begun in the background, logs what it
    // met (in order) and makes the context current here. Nothing otherwise.
    void finishSetUp();

    bool isReady() {
        finishSetUp();
        return _isReady;
    }
    EGLContext getContext() {
        finishSetUp();
        return _context;
    }
    void setPreventTouchEvent(bool prevent) { _needToPreventTouch = prevent; }
    // What a new touch does while touches are prevented (the text-input box closes).
    void setPreventedTouchHandler(std::function<void()> handler) { _preventedTouchHandler = std::move(handler); }
    void setMultipleTouchEnabled(bool enabled) { _multipleTouchEnabled = enabled; }
    bool isMultipleTouchEnabled() const { return _multipleTouchEnabled; }
    // The view draws into its own frame buffer, which keeps its content between frames either way.
    bool isPreserveBackbuffer() const { return _preserveBackbuffer; }

    bool setupGLContext();
    bool createFrameBuffer();
    bool createAndAttachColorBuffer();
    bool createAndAttachDepthBuffer();
    // Sizes the renderbuffers to the drawable; the view is ready afterwards.
    void layoutSubviews();
    // Resolves, discards and presents.
    void swapBuffers();

    void touchesBegan(const std::vector<KLTouch>& touches);
    void touchesMoved(const std::vector<KLTouch>& touches);
    void touchesEnded(const std::vector<KLTouch>& touches);
    void touchesCancelled(const std::vector<KLTouch>& touches);

    // Linux side: size changes, context handling and readback.
    // The drawable keeps at least one pixel each way and no more than GL can
    // make its frame buffer of: a size beyond either is taken as the
    // nearest it can be.
    void setFrameSize(float width, float height);
    // False while the set-up lays the view out itself.
    bool needsLayout() const { return !isSettingUp() && _needsLayout; }
    // False while the app is in the background: layout then changes nothing.
    void setInBackground(bool inBackground) { _inBackground = inBackground; }
    float getWidth() const { return _width; }
    float getHeight() const { return _height; }
    float getContentScaleFactor() const { return _contentScaleFactor; }
    int getDrawableWidth() {
        finishSetUp();
        return _drawableWidth;
    }
    int getDrawableHeight() {
        finishSetUp();
        return _drawableHeight;
    }
    bool isCurrentContext();
    void makeCurrent();
    GLuint getDefaultFramebuffer() {
        finishSetUp();
        return _defaultFramebuffer;
    }
    // Why the view cannot be drawn into (no context, incomplete framebuffer); empty when it can.
    const std::string& getFailure() {
        finishSetUp();
        return _failure;
    }
    // The last presented frame as RGBA rows, top row first.
    bool readPixels(std::vector<uint8_t>* rgba, int* width, int* height);

private:
    // A line of the view's own output: through the log, or printed as it is.
    struct OutputLine {
        bool viaLog;
        std::string text;
    };

    KLEAGLView(float width, float height, ColorFormat colorFormat, GLenum depthFormat, bool preserveBackbuffer,
               EGLContext sharegroup, bool multiSampling, unsigned numberOfSamples, float contentScaleFactor,
               keel::X11Window* window);
    // The set-up of viewWithFrameInBackground, then the first layout.
    void setUpAndLayOut(const std::function<void()>& withContext);
    void setUpInBackground(const std::function<void()>& withContext);
    bool createContext(int majorVersion);
    // Reads the default framebuffer and puts it on the window.
    void presentToWindow();
    // The default framebuffer into _frameWords as words 0x??RRGGBB, top row
    // first.
    void readFramebufferWords();
    // Sizes the renderbuffers to the drawable and checks the framebuffer.
    void layoutDrawable();
    void checkGLError(const char* method, int line);
    // Records why the view cannot be drawn into. Before the view was first
    // ready the failure ends start-up, whose line gives the reason; later
    // ones are logged.
    void fail(const std::string& reason);
    // Output of the set-up and layout; held back while the set-up runs in the background.
    void output(bool viaLog, std::string text);
    // The id slot of a touch that holds one, or -1.
    int slotOf(uintptr_t identity) const;
    void dispatchTouches(const std::vector<KLTouch>& touches, int type, bool releaseIds);

    EGLDisplay _display = EGL_NO_DISPLAY;
    EGLContext _context = EGL_NO_CONTEXT;
    keel::X11Window* _window = nullptr;
    bool _isGLES3 = false;
    // Frames for the window: read as BGRA when GL offers it, and the buffers
    // kept from frame to frame.
    bool _readsBGRA = false;
    std::vector<uint32_t> _frameWords;
    std::vector<uint8_t> _readRows;

    GLuint _defaultFramebuffer = 0;
    GLuint _defaultColorBuffer = 0;
    GLuint _defaultDepthBuffer = 0;
    bool _multisampling = false;
    unsigned _requestedSamples = 0;
    GLuint _msaaFramebuffer = 0;
    GLuint _msaaColorBuffer = 0;
    GLuint _msaaDepthBuffer = 0;
    GLenum _pixelformat;
    GLenum _depthFormat;
    bool _preserveBackbuffer;
    bool _discardFramebufferSupported = true;
    EGLContext _sharegroup;

    uint32_t _touchIds = 0;
    std::array<uintptr_t, kMaxTouches> _touches{};
    std::array<bool, kMaxTouches> _touchSlotUsed{};
    bool _isReady = false;
    bool _needToPreventTouch = false;
    bool _multipleTouchEnabled = false;
    std::function<void()> _preventedTouchHandler;

    float _width;
    float _height;
    float _contentScaleFactor;
    int _drawableWidth = 0;
    int _drawableHeight = 0;
    // The largest drawable GL makes renderbuffers of and draws to, read with
    // the context (0 before).
    int _maxDrawableWidth = 0;
    int _maxDrawableHeight = 0;
    bool _needsLayout = true;
    bool _inBackground = false;
    std::string _failure;

    // The background set-up: its thread, whether it still has to be waited
    // for, and what it logged meanwhile.
    std::thread _setUpThread;
    std::atomic<bool> _settingUp{false};
    bool _holdOutput = false;
    std::vector<OutputLine> _heldOutput;
};
