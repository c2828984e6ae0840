#pragma once

// The single application object: it owns the GL view, the shared scheduler
// and the main loop, and answers the platform queries the scripts reach
// through the global functions. The app shell subclasses it to start the
// scripts in applicationDidFinishLaunching.

#include <memory>
#include <string>
#include <vector>

#include "math/Vec2.h"

class KLEAGLView;

namespace keel {

class MainLoop;
class Scheduler;

class Application {
public:
    enum class LanguageType {
        ENGLISH = 0,
        CHINESE = 1,
        FRENCH = 2,
        ITALIAN = 3,
        GERMAN = 4,
        SPANISH = 5,
        DUTCH = 6,
        RUSSIAN = 7,
        KOREAN = 8,
        JAPANESE = 9,
        HUNGARIAN = 10,
        PORTUGUESE = 11,
        ARABIC = 12,
        NORWEGIAN = 13,
        POLISH = 14,
        TURKISH = 15,
        UKRAINIAN = 16,
        ROMANIAN = 17,
        BULGARIAN = 18
    };

    // Width and height of the view in pixels; the name is not used.
    Application(const std::string& name, int width, int height);
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    virtual bool applicationDidFinishLaunching() { return true; }
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
    // Pixel format (1 RGB565, 2 RGBA8), depth format (0 none, 1-3 depth 24,
    // 4-5 depth 24 + stencil 8, 6 depth-stencil) and multisampling count.
    virtual void onCreateView(int& pixelFormat, int& depthFormat, int& multisamplingCount);

    static Application* getInstance() { return _instance; }
    static std::shared_ptr<Scheduler> getScheduler() { return _scheduler; }

    KLEAGLView* getView() const { return _view; }
    MainLoop* getMainLoop() const { return _delegate; }
    // Queues the first start; it waits for the view to be ready.
    void start();
    // Stops the frames at once and starts the scripts again on the next turn.
    void restart();
    // Ends the app after the current frame: the loop returns, the caller
    // deletes the application and exits with status 0.
    void end();
    // A stop was asked for (a signal), or the loop is ending: the app ends at
    // the loop's next turn, and a script cut short meanwhile did not fail.
    bool isEnding() const;
    void setPreferredFramesPerSecond(int fps);
    void setMultitouch(bool enabled);
    const Vec2& getViewSize() const { return _viewSize; }
    void updateViewSize(float width, float height) { _viewSize = Vec2(width, height); }
    int getMainFBO() const;
    float getContentScaleFactor() const;

    // 4 on a phone, 5 on a tablet.
    int getPlatform() const;
    LanguageType getCurrentLanguage() const;
    std::string getCurrentLanguageCode() const;
    std::string getSystemVersion() const;
    bool openURL(const std::string& url);
    void copyTextToClipboard(const std::string& text);

    // What the Linux desktop layer kept instead of handing to the system:
    // URLs asked to open and the clipboard text.
    const std::vector<std::string>& getOpenedURLs() const { return _openedURLs; }
    const std::string& getClipboardText() const { return _clipboardText; }

protected:
    void createView(int width, int height);

private:
    // What the constructor reads with the view's context current: the GPU
    // capabilities and the main framebuffer.
    void readGLSettings();

    static inline Application* _instance = nullptr;
    static inline std::shared_ptr<Scheduler> _scheduler;

    KLEAGLView* _view = nullptr;
    MainLoop* _delegate = nullptr;
    int _mainFBO = 0;
    bool _multiTouch = false;
    Vec2 _viewSize;
    std::vector<std::string> _openedURLs;
    std::string _clipboardText;
};

} // namespace keel
