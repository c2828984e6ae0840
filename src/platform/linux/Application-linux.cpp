// keel::Application on the Linux desktop: the view draws offscreen or into
// an X11 window, the language comes from the locale environment, URLs and the
// clipboard go to the desktop when there is one.

#include <sys/utsname.h>

#include <GLES3/gl3.h>

#include <cstdlib>
#include <cstring>

#include "base/Configuration.h"
#include "base/EventDispatcher.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "platform/Application.h"
#include "platform/EditBox.h"
#include "platform/linux/ChildProcess.h"
#include "platform/linux/KLEAGLView.h"
#include "platform/linux/KLTextInput.h"
#include "platform/linux/LinuxAppConfig.h"
#include "platform/linux/LinuxLifecycle.h"
#include "platform/linux/MainLoop.h"
#include "platform/linux/RunLoop.h"
#include "platform/linux/x11/X11InputBox.h"
#include "platform/linux/x11/X11InputMethod.h"
#include "platform/linux/x11/X11ServerWait.h"
#include "platform/linux/x11/X11Window.h"
#include "platform/linux/x11/XimPatience.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace keel {

namespace {

constexpr GLenum kDepthComponent24 = 0x81A6;
constexpr GLenum kDepth24Stencil8 = 0x88F0;
constexpr GLenum kDepthStencil = 0x84F9;

// The window the view shows in, when the app has one, and the text-input
// box shown over the view in it.
X11Window* s_window = nullptr;
X11InputBox* s_inputBox = nullptr;

GLenum depthStorageFor(int depthFormat) {
    switch (depthFormat) {
    case 0:
        return 0;
    case 1:
    case 2:
    case 3:
        return kDepthComponent24;
    case 6:
        return kDepthStencil;
    default:
        // 4, 5, and codes outside the table: the packed depth-stencil default.
        return kDepth24Stencil8;
    }
}

// The first entry of the user's language preference, as "ll" or "ll-RR".
std::string preferredLanguageTag() {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(name);
        if (value == nullptr || value[0] == '\0') {
            continue;
        }
        std::string tag(value);
        tag = tag.substr(0, tag.find(':'));
        tag = tag.substr(0, tag.find('.'));
        tag = tag.substr(0, tag.find('@'));
        if (tag.empty() || tag == "C" || tag == "POSIX") {
            return "en";
        }
        for (char& c : tag) {
            if (c == '_') {
                c = '-';
            }
        }
        return tag;
    }
    return "en";
}

} // namespace

Application::Application(const std::string& /*name*/, int width, int height) {
    _instance = this;
    _scheduler = std::make_shared<Scheduler>();
    Scheduler::setShared(_scheduler);
    // V8's platform threads start before the view: while the GL driver loads
    // (maybe in the background), the dynamic loader holds up thread starts.
    se::ScriptEngine::getInstance();
    createView(width, height);
    if (!_view->isSettingUp()) {
        // A view set up in the background did this there (createView).
        readGLSettings();
    }
    // The graphics device draws into the view's frame buffer, whatever a
    // script has bound when the device is first asked for.
    renderer::DeviceGraphics::setViewFrameBufferSource([this] { return static_cast<GLuint>(getMainFBO()); });
    EventDispatcher::init();
    _delegate = new MainLoop(this);
    _viewSize = Vec2(static_cast<float>(width), static_cast<float>(height));
    EventDispatcher::dispatchResizeEvent(width, height);
}

Application::~Application() {
    renderer::DeviceGraphics::setViewFrameBufferSource(nullptr);
    EventDispatcher::destroy();
    se::ScriptEngine::destroyInstance();
    if (_delegate != nullptr) {
        _delegate->stopMainLoop();
        delete _delegate;
        _delegate = nullptr;
    }
    delete _view;
    _view = nullptr;
    LinuxLifecycle::instance().setActivityHold({});
    delete s_inputBox;
    s_inputBox = nullptr;
    delete s_window;
    s_window = nullptr;
    _instance = nullptr;
}

void Application::onCreateView(int& pixelFormat, int& depthFormat, int& multisamplingCount) {
    pixelFormat = 1;
    depthFormat = 4;
    multisamplingCount = 0;
}

void Application::createView(int width, int height) {
    int pixelFormat = 1;
    int depthFormat = 4;
    int multisamplingCount = 0;
    onCreateView(pixelFormat, depthFormat, multisamplingCount);
    KLEAGLView::ColorFormat colorFormat = KLEAGLView::ColorFormat::RGB565;
    if (pixelFormat == 2) {
        colorFormat = KLEAGLView::ColorFormat::RGBA8;
    } else if (pixelFormat != 1) {
        keel::log("Unsupported pixel format is set, iOS only support RGB565 or RGBA8. Change to use RGB565");
    }

    const LinuxAppConfig& config = LinuxAppConfig::current();
    const float scale = config.contentScale > 0 ? config.contentScale : 1.0f;
    if (!config.headless) {
        // Before the view's set-up thread starts: the locale is the process's.
        X11InputMethod::useUtf8CharacterType();
        // From the display's opening on.
        LinuxLifecycle::instance().setWaitBreaker({X11ServerWait::heldSince, X11ServerWait::breakWait});
        s_window = X11Window::create(width, height, config.windowTitle);
    }
    // Loading the GL driver is the slowest step of a start: it runs on a
    // helper thread while this one starts V8 (and takes the window's events),
    // and the first start waits for it where it first needs GL.
    _view = KLEAGLView::viewWithFrameInBackground(
        static_cast<float>(width) / scale, static_cast<float>(height) / scale, colorFormat,
        depthStorageFor(depthFormat), false, nullptr, multisamplingCount != 0,
        static_cast<unsigned>(multisamplingCount), scale, [this] { readGLSettings(); }, s_window);
    _view->setMultipleTouchEnabled(_multiTouch);
    if (s_window != nullptr) {
        X11Window::Handlers handlers;
        handlers.onPointer = [this](X11Window::PointerPhase phase, float x, float y) {
            const float pointScale = _view->getContentScaleFactor();
            const std::vector<KLTouch> touches{{1, x / pointScale, y / pointScale}};
            switch (phase) {
            case X11Window::PointerPhase::Down:
                _view->touchesBegan(touches);
                break;
            case X11Window::PointerPhase::Move:
                _view->touchesMoved(touches);
                break;
            case X11Window::PointerPhase::Up:
                _view->touchesEnded(touches);
                break;
            }
        };
        handlers.onResize = [this](int newWidth, int newHeight) {
            const float pointScale = _view->getContentScaleFactor();
            _view->setFrameSize(static_cast<float>(newWidth) / pointScale, static_cast<float>(newHeight) / pointScale);
            if (_delegate != nullptr) {
                _delegate->statusBarOrientationChanged();
            }
            KLTextInput::shared().viewDidResize();
            KLTextInput::shared().displayIfNeeded();
        };
        handlers.onFocus = [](bool focused) {
            LinuxLifecycle::instance().post(focused ? LinuxLifecycle::Event::BecomeActive
                                                    : LinuxLifecycle::Event::ResignActive);
        };
        handlers.onClose = [] { LinuxLifecycle::instance().post(LinuxLifecycle::Event::Terminate); };
        // The handler that noticed it said why, in one line. A connection
        // the stop watchdog cut ends the app as the stop it could not answer.
        handlers.onDisplayLost = [] {
            const int stopStatus = LinuxLifecycle::instance().stopExitStatus();
            RunLoop::main().quit(stopStatus != 0 ? stopStatus : 1);
        };
        s_window->setHandlers(handlers);
        s_inputBox = new X11InputBox(s_window, scale);
        // A pause or resume from a signal comes after the keys typed into
        // the box before it, as one from the window's focus does: after the
        // window's events the X server sent before it, and after the input
        // method's answers to them, which keys wait for the first seconds
        // at most.
        LinuxLifecycle::ActivityHold hold;
        hold.asked = [] { s_window->markEvents(); };
        hold.holds = [] { return s_window->hasEventsBeforeMark() || s_inputBox->hasWaitingKeys(); };
        hold.longest = XimPatience::kFirst;
        LinuxLifecycle::instance().setActivityHold(std::move(hold));
        RunLoop::main().setEventSource([this] {
            const bool handled = s_window->processEvents();
            s_inputBox->processInputMethod();
            if (_view->needsLayout()) {
                _view->layoutSubviews();
            }
            return handled;
        }, s_window->connectionFd());
    } else {
        RunLoop::main().setEventSource([this] {
            if (_view->needsLayout()) {
                _view->layoutSubviews();
            }
            return false;
        }, -1);
    }
}

void Application::readGLSettings() {
    Configuration::getInstance();
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &_mainFBO);
}

int Application::getMainFBO() const {
    // Read with the view's context, maybe on the view's set-up thread.
    if (_view != nullptr) {
        _view->finishSetUp();
    }
    return _mainFBO;
}

void Application::start() {
    if (_delegate != nullptr) {
        RunLoop::main().dispatchAsync([this] { _delegate->firstStart(_view); });
    }
}

void Application::restart() {
    // The scripts that opened the box are going: it closes without a report.
    EditBox::hide();
    if (_delegate != nullptr) {
        _delegate->stopMainLoop();
        RunLoop::main().dispatchAsync([this] { _delegate->firstStart(_view); });
    }
}

void Application::end() {
    RunLoop::main().quit(0);
}

bool Application::isEnding() const {
    return RunLoop::main().isQuitting() || LinuxLifecycle::instance().isStopRequested();
}

void Application::setPreferredFramesPerSecond(int fps) {
    if (_delegate != nullptr) {
        _delegate->setPreferredFPS(fps);
    }
}

void Application::setMultitouch(bool enabled) {
    if (enabled == _multiTouch) {
        return;
    }
    _multiTouch = enabled;
    if (_view != nullptr) {
        _view->setMultipleTouchEnabled(enabled);
    }
}

float Application::getContentScaleFactor() const {
    return _view != nullptr ? _view->getContentScaleFactor() : 1.0f;
}

int Application::getPlatform() const {
    return LinuxAppConfig::current().padIdiom ? 5 : 4;
}

Application::LanguageType Application::getCurrentLanguage() const {
    static const struct {
        const char* code;
        LanguageType language;
    } kLanguages[] = {
        {"zh", LanguageType::CHINESE},   {"en", LanguageType::ENGLISH},    {"fr", LanguageType::FRENCH},
        {"it", LanguageType::ITALIAN},   {"de", LanguageType::GERMAN},     {"es", LanguageType::SPANISH},
        {"nl", LanguageType::DUTCH},     {"ru", LanguageType::RUSSIAN},    {"ko", LanguageType::KOREAN},
        {"ja", LanguageType::JAPANESE},  {"hu", LanguageType::HUNGARIAN},  {"pt", LanguageType::PORTUGUESE},
        {"ar", LanguageType::ARABIC},    {"nb", LanguageType::NORWEGIAN},  {"pl", LanguageType::POLISH},
        {"tr", LanguageType::TURKISH},   {"uk", LanguageType::UKRAINIAN},  {"ro", LanguageType::ROMANIAN},
        {"bg", LanguageType::BULGARIAN},
    };
    const std::string tag = getCurrentLanguageCode();
    const std::string language = tag.substr(0, tag.find('-'));
    for (const auto& entry : kLanguages) {
        if (language == entry.code) {
            return entry.language;
        }
    }
    return LanguageType::ENGLISH;
}

std::string Application::getCurrentLanguageCode() const {
    return preferredLanguageTag();
}

std::string Application::getSystemVersion() const {
    const std::string& configured = LinuxAppConfig::current().systemVersion;
    if (!configured.empty()) {
        return configured;
    }
    utsname name{};
    return uname(&name) == 0 ? std::string(name.release) : std::string();
}

bool Application::openURL(const std::string& url) {
    // Only web and mail links: anything else could start a local program.
    const bool allowed = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0 || url.rfind("mailto:", 0) == 0;
    if (!allowed) {
        return false;
    }
    _openedURLs.push_back(url);
    if (s_window == nullptr) {
        return true;
    }
    // An argument vector, never a shell: the URL stays one argument. The
    // opener is reaped when it is done, so it leaves no zombie; with no
    // thread to reap it on, it is not started and the open fails.
    return startReapedChildProcess({"xdg-open", url});
}

void Application::copyTextToClipboard(const std::string& text) {
    _clipboardText = text;
    if (s_window != nullptr) {
        s_window->setClipboardText(text);
    }
}

} // namespace keel
