#pragma once

// The GL view on Linux: an EGL context for OpenGL ES 3 (ES 2 as fallback)
// with our own default framebuffer (colour and depth/stencil renderbuffers,
// optionally a multisampled one resolved at presentation), as the game's
// drawable. Headless it draws offscreen (EGL surfaceless); with a window the
// presented frame is copied to the window's surface. It also turns touches
// into the engine's touch events with ten stable touch ids.

#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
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
    ~KLEAGLView();
    KLEAGLView(const KLEAGLView&) = delete;
    KLEAGLView& operator=(const KLEAGLView&) = delete;

    bool isReady() const { return _isReady; }
    EGLContext getContext() const { return _context; }
    void setPreventTouchEvent(bool prevent) { _needToPreventTouch = prevent; }
    // What a new touch does while touches are prevented (the text-input box closes).
    void setPreventedTouchHandler(std::function<void()> handler) { _preventedTouchHandler = std::move(handler); }
    void setMultipleTouchEnabled(bool enabled) { _multipleTouchEnabled = enabled; }
    bool isMultipleTouchEnabled() const { return _multipleTouchEnabled; }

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
    void setFrameSize(float width, float height);
    bool needsLayout() const { return _needsLayout; }
    // False while the app is in the background: layout then changes nothing.
    void setInBackground(bool inBackground) { _inBackground = inBackground; }
    float getWidth() const { return _width; }
    float getHeight() const { return _height; }
    float getContentScaleFactor() const { return _contentScaleFactor; }
    int getDrawableWidth() const { return _drawableWidth; }
    int getDrawableHeight() const { return _drawableHeight; }
    bool isCurrentContext() const;
    void makeCurrent();
    GLuint getDefaultFramebuffer() const { return _defaultFramebuffer; }
    // Why the view cannot be drawn into (no context, incomplete framebuffer); empty when it can.
    const std::string& getFailure() const { return _failure; }
    // The last presented frame as RGBA rows, top row first.
    bool readPixels(std::vector<uint8_t>* rgba, int* width, int* height);

private:
    KLEAGLView(float width, float height, ColorFormat colorFormat, GLenum depthFormat, bool preserveBackbuffer,
               EGLContext sharegroup, bool multiSampling, unsigned numberOfSamples, float contentScaleFactor,
               keel::X11Window* window);
    bool createContext(int majorVersion);
    void checkGLError(const char* method, int line) const;
    void fail(const std::string& reason);
    // The id slot of a touch that holds one, or -1.
    int slotOf(uintptr_t identity) const;
    void dispatchTouches(const std::vector<KLTouch>& touches, int type, bool releaseIds);

    EGLDisplay _display = EGL_NO_DISPLAY;
    EGLContext _context = EGL_NO_CONTEXT;
    EGLSurface _surface = EGL_NO_SURFACE;
    keel::X11Window* _window = nullptr;
    bool _isGLES3 = false;

    GLuint _defaultFramebuffer = 0;
    GLuint _defaultColorBuffer = 0;
    GLuint _defaultDepthBuffer = 0;
    bool _multisampling = false;
    unsigned _requestedSamples = 0;
    GLuint _msaaFramebuffer = 0;
    GLuint _msaaColorBuffer = 0;
    GLuint _msaaDepthBuffer = 0;
    ColorFormat _colorFormat;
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
    bool _needsLayout = true;
    bool _inBackground = false;
    std::string _failure;
};
