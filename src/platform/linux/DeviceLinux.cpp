#include "platform/linux/DeviceLinux.h"

#include "platform/Application.h"
#include "platform/Device.h"

namespace keel {

namespace {
int s_rotation = 0;
}

void DeviceLinux::setRotation(int rotation) {
    s_rotation = rotation >= 0 && rotation <= 3 ? rotation : 0;
}

int DeviceLinux::getRotation() {
    return s_rotation;
}

int Device::getDevicePixelRatio() {
    Application* application = Application::getInstance();
    return application != nullptr ? static_cast<int>(application->getContentScaleFactor()) : 1;
}

int Device::getDeviceRotation() {
    return DeviceLinux::getRotation();
}

} // namespace keel
