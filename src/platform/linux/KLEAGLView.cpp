/*
 * Runs a GL ES context on a surfaceless EGL display and draws into framebuffers built from
 * renderbuffers, with an optional multisampled framebuffer that is resolved into the default one
 * at each swap. Set-up can run on a background thread; while it does, messages are held, and the
 * destructor and the sizing, drawing and context methods first call finishSetUp, which joins that
 * thread, replays the messages and makes the context current on the caller. setFrameSize only
 * records a size, and layoutDrawable gives every renderbuffer storage at that size and marks the
 * view ready only once the framebuffer is complete. swapBuffers resolves, drops attachments no
 * longer needed, then copies the pixels to the X11 window or just flushes. Touches get small ids
 * from a bitmask before they go to EventDispatcher.
 */
#include "platform/linux/KLEAGLView.h"

#include <EGL/eglext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "base/EventDispatcher.h"
#include "base/Log.h"
#include "platform/linux/x11/X11Window.h"

namespace {

// Used by storageFormatFor and by createAndAttachDepthBuffer, which attaches a depth renderbuffer
// as stencil too when the format is one of these two.
constexpr GLenum kDepth24Stencil8 = 0x88F0;
constexpr GLenum kDepthStencil = 0x84F9;
// GL_EXT_read_format_bgra.
constexpr GLenum kBGRA = 0x80E1;

// Surfaceless with a window too: the driver never gets the window's X
// connection. Mesa's window surfaces fault when the window or the server
// goes while one is made (their error path frees a drawable never made) and
// their swap can spin forever on a connection that broke under it; the view
// puts its frames on the window itself instead (presentToWindow).
EGLDisplay openDisplay() {
    // The extension entry point is looked up at run time; without it, or if initialization fails,
    // the view gets no display and setupGLContext reports the failure.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = EGL_NO_DISPLAY;
    if (getPlatformDisplay != nullptr) {
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        return EGL_NO_DISPLAY;
    }
    return display;
}

} // namespace

// Synchronous set-up: the context and buffers exist on return, but the drawable gets no storage
// until a layout runs.
KLEAGLView* KLEAGLView::viewWithFrame(float width, float height, ColorFormat colorFormat, GLenum depthFormat,
                                      bool preserveBackbuffer, EGLContext sharegroup, bool multiSampling,
                                      unsigned numberOfSamples, float contentScaleFactor, keel::X11Window* window) {
    auto* view = new KLEAGLView(width, height, colorFormat, depthFormat, preserveBackbuffer, sharegroup,
                                multiSampling, numberOfSamples, contentScaleFactor, window);
    view->setupGLContext();
    return view;
}

// Returns at once while a thread builds the context; any later call that goes through finishSetUp
// waits for that thread.
KLEAGLView* KLEAGLView::viewWithFrameInBackground(float width, float height, ColorFormat colorFormat,
                                                  GLenum depthFormat, bool preserveBackbuffer, EGLContext sharegroup,
                                                  bool multiSampling, unsigned numberOfSamples,
                                                  float contentScaleFactor, std::function<void()> withContext,
                                                  keel::X11Window* window) {
    auto* view = new KLEAGLView(width, height, colorFormat, depthFormat, preserveBackbuffer, sharegroup,
                                multiSampling, numberOfSamples, contentScaleFactor, window);
    // Messages from the set-up thread are queued in _heldOutput and printed by finishSetUp on the
    // joining thread, in their order.
    view->_holdOutput = true;
    // Set before the thread starts, so a call made right after this returns already sees a set-up
    // to wait for.
    view->_settingUp.store(true, std::memory_order_release);
    try {
        // Constructing std::thread throws std::system_error, a std::exception, when no thread can
        // be started.
        view->_setUpThread = std::thread(&KLEAGLView::setUpInBackground, view, withContext);
    } catch (const std::exception&) {
        // No thread to spare: the same set-up, on this thread.
        view->_settingUp.store(false, std::memory_order_release);
        view->_holdOutput = false;
        view->setUpAndLayOut(withContext);
    }
    return view;
}

// A non-positive scale factor becomes 1, so the divisions by it in setFrameSize stay finite.
KLEAGLView::KLEAGLView(float width, float height, ColorFormat colorFormat, GLenum depthFormat,
                       bool preserveBackbuffer, EGLContext sharegroup, bool multiSampling, unsigned numberOfSamples,
                       float contentScaleFactor, keel::X11Window* window)
    : _window(window),
      _multisampling(multiSampling),
      _requestedSamples(numberOfSamples),
      _pixelformat(colorFormat == ColorFormat::RGB565 ? GL_RGB565 : GL_RGBA8),
      _depthFormat(depthFormat),
      _preserveBackbuffer(preserveBackbuffer),
      _sharegroup(sharegroup),
      _width(width),
      _height(height),
      _contentScaleFactor(contentScaleFactor > 0 ? contentScaleFactor : 1.0f) {}

KLEAGLView::~KLEAGLView() {
    // Joins any pending set-up thread, so the context is not in use there and the std::thread is
    // no longer joinable when the member is destroyed.
    finishSetUp();
    if (_context != EGL_NO_CONTEXT) {
        makeCurrent();
        // Names never created are 0, which glDelete* ignores, so all six can be deleted whether or
        // not multisampling or depth was set up.
        const GLuint framebuffers[] = {_defaultFramebuffer, _msaaFramebuffer};
        const GLuint renderbuffers[] = {_defaultColorBuffer, _defaultDepthBuffer, _msaaColorBuffer, _msaaDepthBuffer};
        glDeleteFramebuffers(2, framebuffers);
        glDeleteRenderbuffers(4, renderbuffers);
        if (eglGetCurrentContext() == _context) {
            eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        eglDestroyContext(_display, _context);
    }
}

// Runs on whichever thread does the set-up; withContext sees a current context before the first
// layout sizes the renderbuffers.
void KLEAGLView::setUpAndLayOut(const std::function<void()>& withContext) {
    if (!setupGLContext()) {
        return;
    }
    if (withContext) {
        withContext();
    }
    layoutDrawable();
    // An empty _failure here with _isReady false means layoutDrawable returned without calling
    // fail, which only its post-ready path does.
    if (!_isReady && _failure.empty()) {
        // The renderbuffers refused the drawable's size (the layout said so):
        // there is nothing to draw into, and no later layout comes by itself.
        _failure = "failed to call context";
    }
}

// Thread body started by viewWithFrameInBackground.
void KLEAGLView::setUpInBackground(const std::function<void()>& withContext) {
    setUpAndLayOut(withContext);
    // A context is current on one thread at a time: this one lets it go for
    // the thread that waits for the set-up.
    if (_context != EGL_NO_CONTEXT) {
        eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    // Frees this thread's EGL state, since the thread ends after set-up.
    eglReleaseThread();
}

void KLEAGLView::finishSetUp() {
    // On the set-up thread itself, for example from inside withContext calling back into the view,
    // joining would wait on its own thread.
    if (!isSettingUp() || std::this_thread::get_id() == _setUpThread.get_id()) {
        return;
    }
    _setUpThread.join();
    _settingUp.store(false, std::memory_order_release);
    _holdOutput = false;
    // Swapped out first so the held list is empty before output runs with _holdOutput now false.
    std::vector<OutputLine> held;
    held.swap(_heldOutput);
    for (OutputLine& line : held) {
        output(line.viaLog, std::move(line.text));
    }
    // The set-up thread released the context; it becomes current on the thread that waited.
    if (_context != EGL_NO_CONTEXT) {
        eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, _context);
    }
}

// viaLog picks keel::log over stdout; checkGLError uses stdout and supplies its own newline.
void KLEAGLView::output(bool viaLog, std::string text) {
    if (_holdOutput) {
        _heldOutput.push_back({viaLog, std::move(text)});
    } else if (viaLog) {
        keel::log("%s", text.c_str());
    } else {
        fputs(text.c_str(), stdout);
    }
}

// Only the first reason is kept; later ones are still printed once the view is ready.
void KLEAGLView::fail(const std::string& reason) {
    if (_failure.empty()) {
        _failure = reason;
    }
    // Before the view is ready a failure is only recorded, not printed.
    if (_isReady) {
        output(true, reason);
    }
}

bool KLEAGLView::createContext(int majorVersion) {
    // EGL_NO_CONFIG_KHR makes a context with no surface config, matching the surfaceless display.
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, majorVersion, EGL_NONE};
    _context = eglCreateContext(_display, EGL_NO_CONFIG_KHR, _sharegroup != nullptr ? _sharegroup : EGL_NO_CONTEXT,
                                contextAttributes);
    if (_context == EGL_NO_CONTEXT) {
        return false;
    }
    _isGLES3 = majorVersion >= 3;
    return true;
}

bool KLEAGLView::setupGLContext() {
    _display = openDisplay();
    bool created = false;
    if (_display != EGL_NO_DISPLAY && eglBindAPI(EGL_OPENGL_ES_API)) {
        // ES 3 first, then ES 2; _isGLES3 records which one was made and later gates multisampling
        // and framebuffer invalidation.
        created = createContext(3) || createContext(2);
    }
    if (!created || !eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, _context)) {
        fail("Can not crate GL context.");
        return false;
    }
    // Only presentToWindow reads BGRA, so the extension string is checked only when there is a
    // window.
    if (_window != nullptr) {
        const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        _readsBGRA = extensions != nullptr && strstr(extensions, "GL_EXT_read_format_bgra") != nullptr;
    }
    // The view's frame buffer is renderbuffers, drawn to through viewports.
    GLint renderbufferLimit = 0;
    GLint viewportLimits[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferLimit);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewportLimits);
    // The drawable must fit both limits; for example a renderbuffer limit of 16384 with viewport
    // limits of 8192 x 8192 gives 8192 x 8192.
    _maxDrawableWidth = std::min(renderbufferLimit, viewportLimits[0]);
    _maxDrawableHeight = std::min(renderbufferLimit, viewportLimits[1]);
    // The depth buffer is tried only after both the framebuffer and the color buffer exist.
    if (createFrameBuffer() && createAndAttachColorBuffer()) {
        createAndAttachDepthBuffer();
    }
    // Past this point buffer failures go through fail rather than the return value; layoutDrawable
    // then finds no framebuffer, or the view never becomes ready.
    return true;
}

bool KLEAGLView::createFrameBuffer() {
    if (_context == EGL_NO_CONTEXT) {
        return false;
    }
    glGenFramebuffers(1, &_defaultFramebuffer);
    if (_defaultFramebuffer == 0) {
        fail("Can not create default frame buffer.");
        return false;
    }
    // The view falls back to drawing straight into the default framebuffer.
    if (_multisampling && !_isGLES3) {
        // Multisampled renderbuffers and the resolve blit need GL ES 3.
        _multisampling = false;
    }
    if (_multisampling) {
        glGenFramebuffers(1, &_msaaFramebuffer);
        if (_msaaFramebuffer == 0) {
            output(true, "Can not create multi sampling frame buffer");
            _multisampling = false;
        }
    }
    return true;
}

bool KLEAGLView::createAndAttachColorBuffer() {
    if (_defaultFramebuffer == 0) {
        return false;
    }
    // Only names are made and attached here; layoutDrawable gives the renderbuffers their storage.
    glBindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
    glGenRenderbuffers(1, &_defaultColorBuffer);
    if (_defaultColorBuffer == 0) {
        fail("Can not create default color buffer.");
        return false;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, _defaultColorBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _defaultColorBuffer);
    // A failure on the multisampled side is only logged; drawing then has no color buffer on that
    // framebuffer, and layoutDrawable's completeness check reports it.
    if (_multisampling && _msaaFramebuffer != 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, _msaaFramebuffer);
        glGenRenderbuffers(1, &_msaaColorBuffer);
        if (_msaaColorBuffer == 0) {
            output(true, "Can not create multi sampling color buffer.");
        } else {
            glBindRenderbuffer(GL_RENDERBUFFER, _msaaColorBuffer);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _msaaColorBuffer);
        }
        // The default framebuffer stays bound: it is the main framebuffer.
        glBindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
    }
    checkGLError("-[KLEAGLView createAndAttachColorBuffer]", __LINE__);
    return true;
}

bool KLEAGLView::createAndAttachDepthBuffer() {
    // A depth format of 0 means no depth buffer is wanted.
    if (_defaultFramebuffer == 0 || _depthFormat == 0) {
        return false;
    }
    // A combined depth-stencil renderbuffer is attached at both points.
    const bool withStencil = _depthFormat == kDepth24Stencil8 || _depthFormat == kDepthStencil;
    // required decides whether a missing renderbuffer fails start-up (default framebuffer) or is
    // only logged (multisampled one).
    auto attachDepth = [&](GLuint framebuffer, GLuint* renderbuffer, const char* failure, bool required) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glGenRenderbuffers(1, renderbuffer);
        if (*renderbuffer == 0) {
            if (required) {
                fail(failure);
            } else {
                output(true, failure);
            }
            return false;
        }
        glBindRenderbuffer(GL_RENDERBUFFER, *renderbuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, *renderbuffer);
        if (withStencil) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, *renderbuffer);
        }
        return true;
    };
    if (!attachDepth(_defaultFramebuffer, &_defaultDepthBuffer, "Can not create default depth buffer.", true)) {
        return false;
    }
    // Rebinding afterwards leaves the default framebuffer bound, as createAndAttachColorBuffer
    // does.
    if (_multisampling && _msaaFramebuffer != 0) {
        attachDepth(_msaaFramebuffer, &_msaaDepthBuffer, "Can not create multi sampling depth buffer.", false);
        glBindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
    }
    checkGLError("-[KLEAGLView createAndAttachDepthBuffer]", __LINE__);
    return true;
}

void KLEAGLView::checkGLError(const char* method, int line) {
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        char message[160];
        // For example an invalid-operation error in swapBuffers prints "OpenGL error 0x0502 in
        // -[KLEAGLView swapBuffers] " followed by the line.
        snprintf(message, sizeof(message), "OpenGL error 0x%04X in %s %d\n", error, method, line);
        output(false, message);
    }
}

// Only records the size and sets _needsLayout; the renderbuffers change at the next
// layoutDrawable.
void KLEAGLView::setFrameSize(float width, float height) {
    finishSetUp();
    // At least one pixel: at scale 2, a width of 0.2 points becomes 0.5 points, which is one
    // pixel.
    width = std::max(width, 1.0f / _contentScaleFactor);
    height = std::max(height, 1.0f / _contentScaleFactor);
    if (_maxDrawableWidth > 0 && _maxDrawableHeight > 0) {
        width = std::min(width, static_cast<float>(_maxDrawableWidth) / _contentScaleFactor);
        height = std::min(height, static_cast<float>(_maxDrawableHeight) / _contentScaleFactor);
    }
    // Equal sizes leave _needsLayout as it was, so repeated calls cost no relayout.
    if (width != _width || height != _height) {
        _width = width;
        _height = height;
        _needsLayout = true;
    }
}

// GL ES has no packed depth format without stencil at 24 bits but the one
// named by the code; the two stencil codes are the same storage here.
static GLenum storageFormatFor(GLenum depthFormat) {
    return depthFormat == kDepthStencil ? kDepth24Stencil8 : depthFormat;
}

void KLEAGLView::layoutSubviews() {
    finishSetUp();
    if (_inBackground) {
        return;
    }
    layoutDrawable();
}

// All renderbuffers get the same pixel size, which a complete framebuffer and the resolve blit
// both need.
void KLEAGLView::layoutDrawable() {
    if (_context == EGL_NO_CONTEXT || _defaultFramebuffer == 0) {
        return;
    }
    // Layout may run on a thread other than the one that last held the context.
    if (eglGetCurrentContext() != _context) {
        eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, _context);
    }
    _needsLayout = false;
    // Sizes in points that round to no pixel, or past the limits.
    int width = std::max(1, static_cast<int>(_width * _contentScaleFactor));
    int height = std::max(1, static_cast<int>(_height * _contentScaleFactor));
    if (_maxDrawableWidth > 0 && _maxDrawableHeight > 0) {
        width = std::min(width, _maxDrawableWidth);
        height = std::min(height, _maxDrawableHeight);
    }
    // Pixels are truncated: 99.7 points at scale 1 give 99 pixels, and 0.3 points give 0, raised
    // to 1.
    glBindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
    if (_defaultColorBuffer != 0) {
        glBindRenderbuffer(GL_RENDERBUFFER, _defaultColorBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, _pixelformat, width, height);
        // Before the view is ready this fails start-up; afterwards it is only logged and the view
        // keeps its earlier storage and ready state.
        if (glGetError() != GL_NO_ERROR) {
            if (_isReady) {
                output(true, "failed to call context");
            } else {
                fail("failed to call context");
            }
            return;
        }
    }
    // The size GL actually gave the color buffer is what the depth and multisampled buffers copy
    // and what swaps and reads use.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &_drawableWidth);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &_drawableHeight);
    if (_defaultDepthBuffer != 0) {
        glBindRenderbuffer(GL_RENDERBUFFER, _defaultDepthBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, storageFormatFor(_depthFormat), _drawableWidth, _drawableHeight);
    }
    // _requestedSamples goes to GL as requested; while multisampling, the multisampled framebuffer
    // stays bound after layout, so drawing lands there.
    if (_multisampling) {
        glBindFramebuffer(GL_FRAMEBUFFER, _msaaFramebuffer);
        const GLsizei samples = static_cast<GLsizei>(_requestedSamples);
        if (_msaaColorBuffer != 0) {
            glBindRenderbuffer(GL_RENDERBUFFER, _msaaColorBuffer);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, _pixelformat, _drawableWidth,
                                             _drawableHeight);
        }
        if (_msaaDepthBuffer != 0) {
            glBindRenderbuffer(GL_RENDERBUFFER, _msaaDepthBuffer);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, storageFormatFor(_depthFormat),
                                             _drawableWidth, _drawableHeight);
        }
    } else {
        // Without the color buffer name, _defaultColorBuffer is 0 and this binds no renderbuffer.
        glBindRenderbuffer(GL_RENDERBUFFER, _defaultColorBuffer);
    }
    checkGLError("-[KLEAGLView layoutSubviews]", __LINE__);
    // Checks whichever framebuffer is bound now: the multisampled one when multisampling, else the
    // default one.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        char message[64];
        snprintf(message, sizeof(message), "Failed to make complete framebuffer object 0x%X", status);
        // A framebuffer nothing can be drawn into fails start-up rather than
        // running the game blind.
        fail(message);
        return;
    }
    // Reached only with a complete framebuffer; fail prints reasons only from here on.
    _isReady = true;
}

// The drawable size is read from GL at layout, so a frame drawn before any layout copies nothing.
void KLEAGLView::swapBuffers() {
    finishSetUp();
    if (_context == EGL_NO_CONTEXT) {
        return;
    }
    const GLint width = _drawableWidth;
    const GLint height = _drawableHeight;
    // Resolves the multisampled picture into the default framebuffer at the same size, so
    // GL_NEAREST copies without filtering.
    if (_multisampling) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, _msaaFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _defaultFramebuffer);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        checkGLError("-[KLEAGLView swapBuffers]", __LINE__);
    }
    // After the resolve the multisampled color and depth are no longer needed, and without
    // multisampling only the depth is.
    if (_discardFramebufferSupported && _isGLES3) {
        if (_multisampling) {
            const GLenum attachments[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
            // With no depth buffer only the first entry, the color attachment, is passed.
            glInvalidateFramebuffer(GL_READ_FRAMEBUFFER, _depthFormat == 0 ? 1 : 2, attachments);
        } else if (_depthFormat != 0) {
            glBindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
            const GLenum attachments[] = {GL_DEPTH_ATTACHMENT};
            glInvalidateFramebuffer(GL_FRAMEBUFFER, 1, attachments);
        }
        checkGLError("-[KLEAGLView swapBuffers]", __LINE__);
    }
    // With a window the pixels are copied to it by the CPU; without one a flush hands the commands
    // to GL.
    if (_window != nullptr) {
        presentToWindow();
    } else {
        glFlush();
    }
    // Drawing for the next frame goes back to the framebuffer it was going to before the swap.
    glBindFramebuffer(GL_FRAMEBUFFER, _multisampling ? _msaaFramebuffer : _defaultFramebuffer);
}

// The frame goes to the window through presentFrame as one 32-bit word per pixel, top row first.
void KLEAGLView::presentToWindow() {
    // A window destroyed from outside, or on a display that went, shows
    // nothing more.
    if (!_window->isAlive() || _drawableWidth <= 0 || _drawableHeight <= 0) {
        return;
    }
    readFramebufferWords();
    _window->presentFrame(_frameWords.data(), _drawableWidth, _drawableHeight);
}

// The buffers are reused across frames and resized only when the drawable changes size.
void KLEAGLView::readFramebufferWords() {
    const int width = _drawableWidth;
    const int height = _drawableHeight;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    _readRows.resize(rowBytes * static_cast<size_t>(height));
    _frameWords.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    glBindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
    // The pack alignment is the scripts' (__gl.pixelStorei): set for this
    // read only.
    GLint scriptsAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &scriptsAlignment);
    // Rows of width*4 bytes must come out packed: with a script alignment of 8 and a width of 3,
    // each 12-byte row would be padded to 16 and overrun _readRows.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // BGRA bytes are the words 0xAARRGGBB on a little-endian machine: the
    // rows only turn over (GL reads bottom-up). Else RGBA, pixel by pixel.
    // No glGetError here: an error a script has not asked for yet stays its.
    const uint16_t probe = 1;
    // The first byte of the 16-bit value 1 is 1 only on a little-endian machine.
    const bool asWords = _readsBGRA && *reinterpret_cast<const uint8_t*>(&probe) == 1;
    glReadPixels(0, 0, width, height, asWords ? kBGRA : GL_RGBA, GL_UNSIGNED_BYTE, _readRows.data());
    glPixelStorei(GL_PACK_ALIGNMENT, scriptsAlignment);
    for (int row = 0; row < height; ++row) {
        // Output row 0 takes GL's row height-1, turning the bottom-up read right side up.
        const uint8_t* from = _readRows.data() + static_cast<size_t>(height - 1 - row) * rowBytes;
        uint32_t* to = _frameWords.data() + static_cast<size_t>(row) * static_cast<size_t>(width);
        if (asWords) {
            memcpy(to, from, rowBytes);
            continue;
        }
        for (int x = 0; x < width; ++x, from += 4) {
            // RGBA bytes 0x12, 0x34, 0x56, 0xFF give the word 0x00123456: alpha is left out and
            // the top byte stays 0.
            to[x] = (uint32_t{from[0]} << 16) | (uint32_t{from[1]} << 8) | from[2];
        }
    }
}

// finishSetUp first: until it runs, the set-up thread may still own the context.
bool KLEAGLView::isCurrentContext() {
    finishSetUp();
    return _context != EGL_NO_CONTEXT && eglGetCurrentContext() == _context;
}

void KLEAGLView::makeCurrent() {
    finishSetUp();
    if (_context != EGL_NO_CONTEXT && eglGetCurrentContext() != _context) {
        eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, _context);
    }
}

// Returns the drawable as tightly packed RGBA, top row first, and writes width and height only on
// success.
bool KLEAGLView::readPixels(std::vector<uint8_t>* rgba, int* width, int* height) {
    finishSetUp();
    if (_context == EGL_NO_CONTEXT || _drawableWidth <= 0 || _drawableHeight <= 0) {
        return false;
    }
    makeCurrent();
    GLint previous = 0;
    // The caller's framebuffer binding is restored after the read, whether or not multisampling is
    // on.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
    const size_t rowBytes = static_cast<size_t>(_drawableWidth) * 4;
    std::vector<uint8_t> pixels(rowBytes * static_cast<size_t>(_drawableHeight));
    GLint scriptsAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &scriptsAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, _drawableWidth, _drawableHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, scriptsAlignment);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    // glGetError also returns an error raised before this call, which makes the read count as
    // failed.
    if (glGetError() != GL_NO_ERROR) {
        return false;
    }
    // GL reads bottom-up.
    rgba->resize(pixels.size());
    for (int row = 0; row < _drawableHeight; ++row) {
        std::copy_n(pixels.data() + static_cast<size_t>(_drawableHeight - 1 - row) * rowBytes, rowBytes,
                    rgba->data() + static_cast<size_t>(row) * rowBytes);
    }
    *width = _drawableWidth;
    *height = _drawableHeight;
    return true;
}

// Returns the id a platform touch identity was given in touchesBegan, or -1 if it has none.
int KLEAGLView::slotOf(uintptr_t identity) const {
    for (int i = 0; i < kMaxTouches; ++i) {
        if (_touchSlotUsed[i] && _touches[i] == identity) {
            return i;
        }
    }
    return -1;
}

// While touches are blocked, a new touch only calls the handler; no id is given and nothing is
// dispatched.
void KLEAGLView::touchesBegan(const std::vector<KLTouch>& touches) {
    if (_needToPreventTouch) {
        if (_preventedTouchHandler) {
            _preventedTouchHandler();
        }
        return;
    }
    keel::EventDispatcher::TouchEvent event;
    event.type = keel::EventDispatcher::TouchEvent::Type::BEGAN;
    // Records the ids given by this event, so they can all be given back if a later touch finds
    // none free.
    uint32_t takenIds = 0;
    for (const KLTouch& touch : touches) {
        int id = -1;
        // The lowest free bit becomes the id: with ids 0 and 2 taken, the next touch gets 1.
        for (int i = 0; i < kMaxTouches; ++i) {
            if ((_touchIds & (1u << i)) == 0) {
                id = i;
                break;
            }
        }
        if (id < 0) {
            // No id left: the whole event is dropped, and the touches it gave
            // ids to give them back (they were never reported as started).
            for (int i = 0; i < kMaxTouches; ++i) {
                if ((takenIds & (1u << i)) != 0) {
                    _touchSlotUsed[i] = false;
                    _touches[i] = 0;
                }
            }
            _touchIds &= ~takenIds;
            return;
        }
        // The bitmask marks the id as taken; _touches and _touchSlotUsed let slotOf find it again
        // from the identity.
        _touchIds |= 1u << id;
        takenIds |= 1u << id;
        _touches[id] = touch.identity;
        _touchSlotUsed[id] = true;
        event.touches.push_back({touch.x, touch.y, id});
    }
    if (!event.touches.empty()) {
        keel::EventDispatcher::dispatchTouchEvent(event);
    }
}

// type is the TouchEvent::Type as an int; releaseIds frees each id as its touch is reported.
void KLEAGLView::dispatchTouches(const std::vector<KLTouch>& touches, int type, bool releaseIds) {
    keel::EventDispatcher::TouchEvent event;
    event.type = static_cast<keel::EventDispatcher::TouchEvent::Type>(type);
    for (const KLTouch& touch : touches) {
        const int id = slotOf(touch.identity);
        // Touches with no id, such as ones dropped or blocked in touchesBegan, are left out of the
        // event.
        if (id < 0) {
            continue;
        }
        // Ended and cancelled touches give their ids back for touchesBegan to reuse; moved touches
        // keep them.
        if (releaseIds) {
            _touchSlotUsed[id] = false;
            _touches[id] = 0;
            _touchIds &= ~(1u << id);
        }
        event.touches.push_back({touch.x, touch.y, id});
    }
    if (!event.touches.empty()) {
        keel::EventDispatcher::dispatchTouchEvent(event);
    }
}

void KLEAGLView::touchesMoved(const std::vector<KLTouch>& touches) {
    dispatchTouches(touches, static_cast<int>(keel::EventDispatcher::TouchEvent::Type::MOVED), false);
}

void KLEAGLView::touchesEnded(const std::vector<KLTouch>& touches) {
    dispatchTouches(touches, static_cast<int>(keel::EventDispatcher::TouchEvent::Type::ENDED), true);
}

void KLEAGLView::touchesCancelled(const std::vector<KLTouch>& touches) {
    dispatchTouches(touches, static_cast<int>(keel::EventDispatcher::TouchEvent::Type::CANCELLED), true);
}
